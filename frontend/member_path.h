#pragma once

#include <QByteArray>
#include <QByteArrayList>

#include <optional>

namespace plix {

/// The steps of a path, without those that lead nowhere ("" and ".").
QByteArrayList stepsOf(const QByteArray& path);

/// Where an archive member of this name is unpacked, as a plain path below the target directory.
/// Nothing for a name that is empty, is absolute, or holds ".." or a zero byte.
std::optional<QByteArray> placeOfMember(const QByteArray& name);

} // namespace plix
