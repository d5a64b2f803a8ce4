#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>

/// Packing and unpacking with the phone's JAR tool. All paths are absolute.
///
/// The tool exits with 0 when a full disk cuts its last write short, so both functions also check
/// what it has written.
namespace plix {

/// Unpacks a JAR from outside into `directory`. False when the tool fails, and, before anything is
/// written, for an archive that is damaged or holds a link, a device, an absolute name or "..".
[[nodiscard]] bool unpackJar(const QString& jar, const QString& directory);

/// Writes an uncompressed JAR of a manifest and of the named files of `directory`. The names are
/// the file system's bytes, and need not be UTF-8.
[[nodiscard]] bool packJar(const QString& jar, const QString& manifest, const QString& directory,
                           const QByteArrayList& fileNames);

} // namespace plix
