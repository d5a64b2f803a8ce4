#pragma once

#include <QString>
#include <QStringList>

/// Giving an unpacked package its place among the installed ones.
namespace plix {

/// The first of `base`, `base`2, `base`3, ... that is neither in `directory` nor among `reserved`.
QString freeNameIn(const QString& directory, const QString& base, const QStringList& reserved = {});

/// Renames a directory within its file system. A failure is reported through `perror`.
[[nodiscard]] bool moveDirectory(const QString& from, const QString& to);

} // namespace plix
