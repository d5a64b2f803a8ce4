#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace plix {

enum class TarKind {
    Bundle,        ///< uncompressed; files and directories only
    NativePackage, ///< gzip; one top-level directory, nothing beside it; also links that stay in it
};

/// Checks a tar archive from outside and gives the command (program and arguments) that unpacks it
/// into the open `directory` without taking over its owners or set-id bits. The command is to be
/// run in that directory (RunOptions::workingDirectoryFd), so that no link on the way to it can
/// divert what is unpacked; the archive's path may be relative to it.
///
/// Gives nothing for an archive that is missing, damaged or cut short, that holds a member with an
/// absolute name or "..", a device or a forbidden link, or that would write through a link, its
/// own or one that `directory` already holds.
std::optional<QStringList> vettedTarCommandIn(const QString& archive, int directory, TarKind kind);

/// The room that an archive which passes that check takes once unpacked: each member's content
/// rounded up to whole blocks of `blockSize` bytes, at least one block for each link or file, and
/// one for each directory, named by a member or made on the way to one.
std::optional<qint64> vettedTarFootprint(const QString& archive, TarKind kind, qint64 blockSize);

/// The names of the files in an archive that passes that check, as decoded text.
std::optional<QStringList> vettedTarFiles(const QString& archive, TarKind kind);

} // namespace plix
