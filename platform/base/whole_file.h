#pragma once

#include "platform/base/export.h"

#include <QByteArray>
#include <QString>

#include <optional>

/// The small files in which the platform's services keep their state.
namespace uqx {

/// The file's bytes. A missing file is an empty one; a file that cannot be read gives nothing.
/// So does a link, a pipe or a huge file, since it may lie on a card that someone has prepared.
UQX_EXPORT std::optional<QByteArray> loadFile(const QString& path);

/// Replaces the file in one step and keeps its mode. False, with the old file intact, on failure.
[[nodiscard]] UQX_EXPORT bool storeFile(const QString& path, QByteArrayView bytes);

} // namespace uqx
