#include "package/jar_contents.h"

#include "package/byte_text.h"
#include "package/jar_archive.h"
#include "package/jar_reader.h"
#include "package/limits.h"
#include "package/status.h"

#include <array>

namespace plix {

std::optional<QString> manifestTextOf(const QString& jarPath)
{
    std::array<char, J2ME_PLIX_JarReader::kManifestBufferSize> buffer{};
    const J2ME_PLIX_JarReader reader(fileSystemBytes(jarPath).constData());
    if (reader.getManifest(buffer.data()) != Status::Ok)
        return std::nullopt;
    return byteText(buffer.data());
}

QList<qint64> extractedIconSizes(const QString& jarPath, const QByteArrayList& entries)
{
    const JarArchive archive(fileSystemBytes(jarPath).constData());
    QList<qint64> sizes;
    for (const QByteArray& name : entries) {
        const auto entry = archive ? findEntry(archive.info(), name.constData()) : std::nullopt;
        sizes.append(entry && entry->packing.size <= kMaxIconBytes ? entry->packing.size : 0);
    }
    return sizes;
}

std::optional<QList<JarMember>> listJarMembers(const QString& jarPath)
{
    const JarArchive archive(fileSystemBytes(jarPath).constData());
    if (!archive || archive.info().baseOffset != 0)
        return std::nullopt;

    QList<JarMember> members;
    std::optional<off_t> nextHeader = 0;
    const bool complete = archive.forEachEntry([&](const JarEntry& entry) {
        if (nextHeader != entry.localHeaderOffset || entry.name.contains('\0') ||
            (entry.isDirectory() && entry.packing.size != 0))
            return false;
        nextHeader = localEndOf(archive.info(), entry);
        members.append({entry.name, entry.unixMode, entry.packing.size});
        // Unpacking proves that no header hides between the end of a stream and its stated size.
        return unpackEntry(archive.info(), entry, kMaxEntryBytes).has_value();
    });
    if (!complete || nextHeader != archive.dataSize())
        return std::nullopt;
    return members;
}

} // namespace plix
