#pragma once

#include <QByteArray>
#include <QList>

namespace plix::test {

struct ZipEntry {
    QByteArray name;
    QByteArray content = {};
    bool deflated = true; ///< else stored, so that the archive grows by the content's size
    quint32 unixMode = 0; ///< type and permission bits, or 0 for none
};

/// A zip archive of the entries, in this order and under these names, however odd.
QByteArray zipOf(const QList<ZipEntry>& entries);

/// The bytes as a raw DEFLATE stream, made by zlib at its default level.
QByteArray deflated(const QByteArray& bytes);

} // namespace plix::test
