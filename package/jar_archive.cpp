#include "package/jar_archive.h"

#include "package/drm_file.h"
#include "package/inflate.h"
#include "platform/drm/file_access.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <climits>
#include <utility>

namespace plix {

namespace {

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kDataDescriptorSignature = 0x08074B50;
constexpr uint32_t kDirectorySignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;

constexpr uint16_t kEncryptedFlag = 1 << 0;
constexpr uint16_t kDataDescriptorFlag = 1 << 3;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;

constexpr off_t kMaxCommentLength = 0xFFFF;
/// DEFLATE at its best spends two bits on a match of 258 bytes.
constexpr int64_t kMaxInflation = int64_t{258} * 4;

bool readAt(FILE* file, off_t position, void* buffer, size_t size)
{
    return mfseek(file, position, SEEK_SET) == 0 && mfread(buffer, 1, size, file) == size;
}

bool readName(FILE* file, uint16_t length, QByteArray& name)
{
    name.resize(length);
    return mfread(name.data(), 1, length, file) == length;
}

/// The fixed part of one of the format's records.
template <off_t Size>
class Record {
public:
    static constexpr off_t kSize = Size;

    bool read(FILE* file, off_t position) { return readAt(file, position, m_bytes.data(), Size); }
    void assign(const char* bytes) { std::copy_n(bytes, Size, m_bytes.data()); }
    [[nodiscard]] uint32_t signature() const { return u32(0); }

protected:
    [[nodiscard]] uint16_t u16(size_t at) const
    {
        return qFromLittleEndian<uint16_t>(&m_bytes[at]);
    }
    [[nodiscard]] uint32_t u32(size_t at) const
    {
        return qFromLittleEndian<uint32_t>(&m_bytes[at]);
    }
    [[nodiscard]] Packing packingAt(size_t at) const
    {
        return {u16(at), u16(at + 2), u32(at + 8), u32(at + 12), u32(at + 16)};
    }

private:
    std::array<char, Size> m_bytes = {};
};

struct LocalHeader : Record<30> {
    [[nodiscard]] Packing packing() const { return packingAt(6); }
    [[nodiscard]] uint16_t nameLength() const { return u16(26); }
    [[nodiscard]] off_t totalSize() const { return kSize + nameLength() + u16(28); }
};

using DataDescriptor = Record<16>;

struct DirectoryHeader : Record<46> {
    [[nodiscard]] Packing packing() const { return packingAt(8); }
    [[nodiscard]] uint16_t nameLength() const { return u16(28); }
    [[nodiscard]] off_t totalSize() const { return kSize + nameLength() + u16(30) + u16(32); }
    [[nodiscard]] mode_t unixMode() const { return u16(40); }
    [[nodiscard]] uint32_t localHeaderOffset() const { return u32(42); }
};

struct EndRecord : Record<22> {
    [[nodiscard]] uint32_t directorySize() const { return u32(12); }
    [[nodiscard]] uint32_t directoryOffset() const { return u32(16); }
    [[nodiscard]] off_t totalSize() const { return kSize + u16(20); }
};

/// Finds the last end record that, with a comment of at most this length, reaches to the end of the
/// file. Returns its position.
std::optional<off_t> findEndRecord(FILE* file, off_t maxCommentLength, EndRecord& record)
{
    // A record without a comment is looked for in any file that can hold one, even where no entry
    // fits before it; one with a comment only where a local and a directory header would.
    constexpr off_t kSmallestEntry = LocalHeader::kSize + DirectoryHeader::kSize;
    const off_t length = lengthOf(file);
    const off_t last = length - EndRecord::kSize;
    if (last < 0)
        return std::nullopt;
    const off_t first = std::min(last, std::max(kSmallestEntry, last - maxCommentLength));

    QByteArray tail(qsizetype(length - first), Qt::Uninitialized);
    if (!readAt(file, first, tail.data(), tail.size()))
        return std::nullopt;
    for (off_t position = last; position >= first; --position) {
        record.assign(tail.constData() + (position - first));
        if (record.signature() == kEndSignature && position + record.totalSize() == length)
            return position;
    }
    return std::nullopt;
}

bool isManifestName(QByteArrayView name)
{
    return name.compare(kManifestName, Qt::CaseInsensitive) == 0;
}

/// Whether we know the method, and the method can make that size of the compressed size.
bool isUnpackable(const Packing& packing, qint64 maxSize)
{
    if (packing.flags & kEncryptedFlag || packing.size > std::min<qint64>(maxSize, INT_MAX) ||
        packing.compressedSize > INT_MAX)
        return false;
    if (packing.method == kStored)
        return packing.size == packing.compressedSize;
    return packing.method == kDeflated && packing.size <= packing.compressedSize * kMaxInflation;
}

/// Moves to the entry's data, which must end before the central directory.
bool seekToData(const JarInfo& jar, const JarEntry& entry)
{
    const off_t headerStart = jar.baseOffset + entry.localHeaderOffset;
    LocalHeader header;
    if (!header.read(jar.file, headerStart))
        return false;
    const off_t dataStart = headerStart + header.totalSize();
    return dataStart + entry.packing.compressedSize <= jar.directoryOffset &&
           mfseek(jar.file, dataStart, SEEK_SET) == 0;
}

bool unpackInto(unsigned char* bytes, FILE* file, const Packing& packing)
{
    if (packing.method == kStored)
        return mfread(bytes, 1, packing.size, file) == packing.size;
    return _JAR_inflateData(file, JAR_readBytes, int(packing.compressedSize), &bytes, packing.size);
}

} // namespace

off_t lengthOf(FILE* file)
{
    return mfseek(file, 0, SEEK_END) == 0 ? mftell(file) : -1;
}

DirectoryStep readDirectoryEntry(const JarInfo& jar, off_t& position, JarEntry& entry)
{
    DirectoryHeader header;
    if (!header.read(jar.file, position) || header.signature() != kDirectorySignature)
        return DirectoryStep::NoHeader;
    if (!readName(jar.file, header.nameLength(), entry.name))
        return DirectoryStep::BrokenName;

    entry.packing = header.packing();
    entry.localHeaderOffset = header.localHeaderOffset();
    entry.unixMode = header.unixMode();
    position += header.totalSize();
    return DirectoryStep::Entry;
}

std::optional<JarEntry> findEntry(const JarInfo& jar, std::string_view name)
{
    const bool wantsManifest = isManifestName(name);
    off_t position = jar.directoryOffset;
    for (JarEntry entry; readDirectoryEntry(jar, position, entry) == DirectoryStep::Entry;) {
        if (wantsManifest ? isManifestName(entry.name) : QByteArrayView(name) == entry.name)
            return entry;
    }
    return std::nullopt;
}

std::optional<EntryData> unpackEntry(const JarInfo& jar, const JarEntry& entry, qint64 maxSize)
{
    const Packing& packing = entry.packing;
    if (!isUnpackable(packing, maxSize) || !seekToData(jar, entry))
        return std::nullopt;

    EntryData data{.bytes = {}, .size = int(packing.size)};
    data.bytes.reset(static_cast<unsigned char*>(std::malloc(std::max(data.size, 1))));
    if (!data.bytes || !unpackInto(data.bytes.get(), jar.file, packing) ||
        JAR_computeCrc32(data.bytes.get(), packing.size) != packing.crc)
        return std::nullopt;
    return data;
}

std::optional<off_t> localEndOf(const JarInfo& jar, const JarEntry& entry)
{
    LocalHeader header;
    QByteArray name;
    if (!header.read(jar.file, jar.baseOffset + entry.localHeaderOffset) ||
        header.signature() != kLocalSignature || !readName(jar.file, header.nameLength(), name) ||
        name != entry.name)
        return std::nullopt;

    const Packing local = header.packing();
    const off_t end = entry.localHeaderOffset + header.totalSize() + entry.packing.compressedSize;
    if (!(local.flags & kDataDescriptorFlag))
        return local == entry.packing ? std::optional(end) : std::nullopt;

    // The sizes follow the data, so only a DEFLATE stream shows where it ends.
    DataDescriptor descriptor;
    if (local.method != kDeflated || entry.packing.method != kDeflated ||
        !descriptor.read(jar.file, jar.baseOffset + end) ||
        descriptor.signature() != kDataDescriptorSignature)
        return std::nullopt;
    return end + DataDescriptor::kSize;
}

JarArchive::JarArchive(const char* path)
{
    m_info.file = openRegularContent(path);
    if (m_info.file && !locateDirectory())
        JAR_closeFile(&m_info);
}

JarArchive::~JarArchive()
{
    JAR_closeFile(&m_info);
}

JarInfo JarArchive::release()
{
    return std::exchange(m_info, {});
}

std::optional<EntryData> JarArchive::read(std::string_view name, qint64 maxSize) const
{
    const std::optional<JarEntry> entry = findEntry(m_info, name);
    return entry ? unpackEntry(m_info, *entry, maxSize) : std::nullopt;
}

bool JarArchive::locateDirectory()
{
    // Few archives have a comment, so the long search comes second.
    EndRecord record;
    std::optional<off_t> position = findEndRecord(m_info.file, 0, record);
    if (!position)
        position = findEndRecord(m_info.file, kMaxCommentLength, record);
    if (!position)
        return false;

    m_directoryEnd = *position;
    m_info.directoryOffset = m_directoryEnd - record.directorySize();
    m_info.baseOffset = m_info.directoryOffset - record.directoryOffset();
    LocalHeader first;
    return m_info.baseOffset >= 0 && first.read(m_info.file, m_info.baseOffset) &&
           first.signature() == kLocalSignature;
}

} // namespace plix
