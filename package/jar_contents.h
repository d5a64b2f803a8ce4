#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include <sys/types.h>

// What the other layers ask about a JAR. Paths are decoded text.
namespace plix {

/// The manifest as byte text, ready for parseManifestContent(). It is empty when the manifest is
/// missing, unreadable or too large; there is none when the archive cannot be opened.
std::optional<QString> manifestTextOf(const QString& jarPath);

/// How many bytes J2ME_PLIX_JarReader::writeEntryToFile() writes for each of these entries, as the
/// archive states their sizes: 0 for an entry that is missing or too large for an icon.
QList<qint64> extractedIconSizes(const QString& jarPath, const QByteArrayList& entries);

struct JarMember {
    QByteArray name; ///< the archive's bytes; a directory's name ends in "/"
    mode_t unixMode; ///< type and permission bits; 0 when the archive records none
    qint64 size;     ///< unpacked
};

/// Everything that unpacking the archive would create, in the order of its central directory.
///
/// A tool that unpacks from the front follows the local headers and never looks at the directory.
/// So there is a list only when both tell the same story: every entry is intact and has the same
/// name in both places, and nothing lies before or between the entries.
std::optional<QList<JarMember>> listJarMembers(const QString& jarPath);

} // namespace plix
