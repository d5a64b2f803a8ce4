#include "tests/support/zip_writer.h"

#include <QtEndian>

#include <zlib.h>

namespace plix::test {

namespace {

template <typename Number>
QByteArray littleEndian(qint64 value)
{
    QByteArray bytes(sizeof(Number), '\0');
    qToLittleEndian(Number(value), bytes.data());
    return bytes;
}

constexpr auto u16 = littleEndian<quint16>;
constexpr auto u32 = littleEndian<quint32>;

const Bytef* zlibBytes(const QByteArray& bytes)
{
    return reinterpret_cast<const Bytef*>(bytes.constData());
}

ZipEntry::Packed packedOf(const ZipEntry& entry)
{
    if (entry.packed)
        return *entry.packed;
    return {.data = entry.deflated ? deflated(entry.content) : entry.content,
            .crc = quint32(crc32(0, zlibBytes(entry.content), entry.content.size())),
            .size = entry.content.size()};
}

/// The fields that a local header and a central-directory header have in common.
QByteArray sharedFields(const ZipEntry& entry, const ZipEntry::Packed& packed)
{
    constexpr int kVersionNeeded = 20;
    constexpr int kNewYear2000 = 0x2821;
    const bool isDeflated = entry.deflated || entry.packed;
    return u16(kVersionNeeded) + u16(0) + u16(isDeflated ? Z_DEFLATED : 0) + u16(0) +
           u16(kNewYear2000) + u32(packed.crc) + u32(packed.data.size()) + u32(packed.size) +
           u16(entry.name.size()) + u16(0);
}

/// The zeros as raw DEFLATE blocks that end on a byte and refer to nothing before them, so that
/// copies can follow each other. The last block is final only when `finish` is.
QByteArray deflatedZeros(qsizetype count, bool finish)
{
    const QByteArray zeros(count, '\0');
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL,
                 Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, count)) + 16, '\0');
    stream.next_in = const_cast<Bytef*>(zlibBytes(zeros));
    stream.avail_in = uInt(count);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, finish ? Z_FINISH : Z_FULL_FLUSH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace

ZipEntry zerosEntry(const QByteArray& name, qint64 size)
{
    constexpr qsizetype kChunk = 1 << 20;
    const QByteArray zeros(kChunk, '\0');
    const QByteArray chunk = deflatedZeros(kChunk, false);
    ZipEntry::Packed packed{.data = {}, .crc = quint32(crc32(0, nullptr, 0)), .size = size};
    qint64 left = size;
    for (; left > kChunk; left -= kChunk) {
        packed.data += chunk;
        packed.crc = quint32(crc32(packed.crc, zlibBytes(zeros), kChunk));
    }
    packed.data += deflatedZeros(qsizetype(left), true);
    packed.crc = quint32(crc32(packed.crc, zlibBytes(zeros), uInt(left)));
    return {.name = name, .packed = packed};
}

QByteArray deflated(const QByteArray& bytes)
{
    constexpr qsizetype kZlibHeader = 2;
    constexpr qsizetype kZlibTrailer = 4;
    uLong size = compressBound(bytes.size());
    QByteArray stream(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef*>(stream.data()), &size, zlibBytes(bytes), bytes.size());
    return stream.sliced(kZlibHeader, qsizetype(size) - kZlibHeader - kZlibTrailer);
}

QByteArray zipOf(const QList<ZipEntry>& entries)
{
    constexpr int kMadeOnDos = 0x0014;
    constexpr int kMadeOnUnix = 0x0314;
    QByteArray body;
    QByteArray directory;
    for (const ZipEntry& entry : entries) {
        const ZipEntry::Packed packed = packedOf(entry);
        const QByteArray& data = packed.data;
        const QByteArray fields = sharedFields(entry, packed);
        directory += "PK\1\2" + u16(entry.unixMode ? kMadeOnUnix : kMadeOnDos) + fields + u16(0) +
                     u16(0) + u16(0) + u32(entry.unixMode << 16) + u32(body.size()) + entry.name;
        body += "PK\3\4" + fields + entry.name + data;
    }
    return body + directory + "PK\5\6" + u32(0) + u16(entries.size()) + u16(entries.size()) +
           u32(directory.size()) + u32(body.size()) + u16(0);
}

} // namespace plix::test
