#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace plix {

struct TarMember {
    enum class Type { File, Directory, SymbolicLink, HardLink };

    Type type;
    QByteArray name;
    QByteArray linkTarget;
    qint64 size = 0; ///< of a file's content
};

enum class Compression { None, Gzip };

/// Lists the members of a tar archive in the ustar, GNU or pax format, long names applied.
///
/// The list is exactly what tar would unpack. Its own listing is not: where a link claims to have
/// content, or a sparse file maps more than it holds, tar skips other blocks when it lists than
/// when it unpacks, and members can hide in the difference. So this reader gives nothing for an
/// archive that could be read in two ways, as for one that is damaged, is cut short, or holds any
/// other type of member.
std::optional<QList<TarMember>> readTarMembers(const QString& path, Compression compression);

} // namespace plix
