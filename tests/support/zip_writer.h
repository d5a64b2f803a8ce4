#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace plix::test {

struct ZipEntry {
    /// The data as it stands in the archive, for content too large to hold.
    struct Packed {
        QByteArray data; ///< a DEFLATE stream
        quint32 crc;
        qint64 size; ///< unpacked
    };

    QByteArray name;
    QByteArray content = {};
    bool deflated = true; ///< else stored, so that the archive grows by the content's size
    quint32 unixMode = 0; ///< type and permission bits, or 0 for none
    std::optional<Packed> packed = {}; ///< when set, stands for the content
};

/// A zip archive of the entries, in this order and under these names, however odd.
QByteArray zipOf(const QList<ZipEntry>& entries);

/// The bytes as a raw DEFLATE stream, made by zlib at its default level.
QByteArray deflated(const QByteArray& bytes);

/// A deflated entry of that many zero bytes, which takes about a thousandth of that in the archive.
/// It is made a mebibyte at a time.
ZipEntry zerosEntry(const QByteArray& name, qint64 size);

} // namespace plix::test
