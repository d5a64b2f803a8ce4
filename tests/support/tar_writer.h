#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

/// Writes tar archives header by header, including those that no tar program would.
namespace plix::test {

struct TarEntry {
    QByteArray name;         ///< at most 100 bytes; see tarLongName() and tarPaxRecord()
    QByteArray content = {}; ///< written whatever the type
    char type = '0';         ///< the header's type flag
    QByteArray linkTarget = {};
    int mode = 0644;
    int owner = 0; ///< user and group
};

TarEntry tarDirectory(const QByteArray& name);
TarEntry tarSymlink(const QByteArray& name, const QByteArray& target);
TarEntry tarHardLink(const QByteArray& name, const QByteArray& target);

/// Headers that override the name, or any pax keyword, of the entry after them.
TarEntry tarLongName(const QByteArray& name);
TarEntry tarPaxRecord(const QByteArray& keyword, const QByteArray& value);

/// The whole archive, uncompressed or compressed with gzip.
QByteArray tarOf(const QList<TarEntry>& entries);
QByteArray gzippedTarOf(const QList<TarEntry>& entries);

struct HostileTar {
    const char* what;
    QList<TarEntry> entries;
};

/// Entries that make any archive unfit to unpack, bundle or native package alike. They lie in the
/// top-level directory `top` and aim at the directory `outside`, an absolute path.
QList<HostileTar> hostileTars(const QByteArray& top, const QString& outside);

} // namespace plix::test
