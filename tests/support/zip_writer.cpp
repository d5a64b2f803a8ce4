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

/// The fields that a local header and a central-directory header have in common.
QByteArray sharedFields(const ZipEntry& entry, const QByteArray& data)
{
    constexpr int kVersionNeeded = 20;
    constexpr int kNewYear2000 = 0x2821;
    const uLong crc = crc32(0, zlibBytes(entry.content), entry.content.size());
    return u16(kVersionNeeded) + u16(0) + u16(entry.deflated ? Z_DEFLATED : 0) + u16(0) +
           u16(kNewYear2000) + u32(crc) + u32(data.size()) + u32(entry.content.size()) +
           u16(entry.name.size()) + u16(0);
}

} // namespace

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
        const QByteArray data = entry.deflated ? deflated(entry.content) : entry.content;
        const QByteArray fields = sharedFields(entry, data);
        directory += "PK\1\2" + u16(entry.unixMode ? kMadeOnUnix : kMadeOnDos) + fields + u16(0) +
                     u16(0) + u16(0) + u32(entry.unixMode << 16) + u32(body.size()) + entry.name;
        body += "PK\3\4" + fields + entry.name + data;
    }
    return body + directory + "PK\5\6" + u32(0) + u16(entries.size()) + u16(entries.size()) +
           u32(directory.size()) + u32(body.size()) + u16(0);
}

} // namespace plix::test
