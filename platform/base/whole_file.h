#pragma once

#include "platform/base/export.h"
#include "platform/base/unique_fd.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <sys/stat.h>

/// Reading and writing the small files in which state is kept.
namespace uqx {

/// The largest file that loadFile() reads.
inline constexpr qsizetype kMaxLoadSize = qsizetype{64} * 1024 * 1024;

/// The file's bytes. A missing file is an empty one; a file that cannot be read gives nothing.
/// So does a link, a pipe or a file larger than `maxSize`, since it may lie on a card that someone
/// has prepared, and so does a path below a device that crosses a link (see beneath.h).
UQX_EXPORT std::optional<QByteArray> loadFile(const QString& path,
                                              qsizetype maxSize = kMaxLoadSize);

/// How far replaceFile() got. Only `No` leaves the old file in place: once the rename has been
/// made, the new file is what every reader sees, and an undo must act on that.
enum class Replaced {
    No,        ///< nothing changed: the old file, or its absence, is as it was
    Unflushed, ///< the new file is in place, but its directory could not be flushed, so a power
               ///< cut may still bring the old one back
    Yes,       ///< the new file is in place and on the medium
};

/// Creates or replaces the file in one step: a reader, also after a power cut, sees the old bytes
/// or the new ones. The mode is kept, and the owner where the process may set it. A link at the
/// path is itself replaced, and a path below a device that crosses a link is refused. The new bytes
/// are written and flushed under `stagingName` in the same directory, by default a new hidden name,
/// then renamed into place, and the directory is flushed. Each of those steps but the last leaves
/// the old file intact when it fails; a failing flush of the directory comes after the rename.
[[nodiscard]] UQX_EXPORT Replaced replaceFile(const QString& path, QByteArrayView bytes,
                                              const QString& stagingName = {});

/// The same, with `prepare` given the new file's descriptor before the file takes the path's
/// place, to give it an owner or a mode of the caller's: once it is in a folder that others may
/// write, its name may lead to another file. False from `prepare` leaves the old file intact.
[[nodiscard]] UQX_EXPORT Replaced replaceFileWith(const QString& path, QByteArrayView bytes,
                                                  const std::function<bool(int fd)>& prepare,
                                                  const QString& stagingName = {});

/// Replaces a file that is rewritten whole at each change, such as the application database, a
/// menu or a device's index, as replaceFileWith() does. Where the medium is told of every block
/// that a file system frees, freeing and allocating all of a large file's blocks at each change
/// costs more than writing them: so a file of kSpareFromSize bytes or more keeps the copy that it
/// replaced beside it, under the hidden name that spareNameOf() gives, and its next version is
/// written into that spare, which is then exchanged with the file. A spare that someone else made,
/// or that a reader holds (see openSteadily()), is left alone, and so is a file system that cannot
/// exchange two names, or a folder that everyone may write where others may rename our files. Other
/// files keep no such copy: one that is written once, or removed by its own name, would leave it
/// behind.
[[nodiscard]] UQX_EXPORT Replaced rewriteFile(const QString& path, QByteArrayView bytes,
                                              const std::function<bool(int fd)>& prepare = {});

/// Writes a new file at the path, with the owner, group and mode of `like` where the file system
/// keeps them, as replaceFileWith() would. A large file that is made anew and removed again at each
/// change, such as a backup of a device's index, is written into the spare that retireFile() kept
/// of the one before, which then takes the name.
[[nodiscard]] UQX_EXPORT Replaced writeFileLike(const QString& path, QByteArrayView bytes,
                                                const struct stat& like);

/// Removes the file at the path, but keeps a large one of ours as the spare that writeFileLike()
/// writes the next file of that name into, where rewriteFile() would keep one. True when nothing
/// is left at the name. The file is renamed aside before it is marked as a spare, so a cut leaves
/// it whole at its name, or staged beside it for removeStagedCopies().
[[nodiscard]] UQX_EXPORT bool retireFile(const QString& path);

/// How large a file must be for rewriteFile() to keep a spare of it.
inline constexpr qsizetype kSpareFromSize = qsizetype{16} * 1024;

/// The name of the spare that rewriteFile() keeps of a large file of that name.
UQX_EXPORT QByteArray spareNameOf(QByteArrayView name);

/// Whether the open file keeps its bytes while it stays open. rewriteFile() writes into a spare
/// only while no reader holds it, and marks it meanwhile; so this takes a lock of the whole file
/// for reading (fcntl(2)'s F_OFD_SETLK), and is false while it is so marked. A user who may only
/// read the file can take no lock that refuses it.
[[nodiscard]] UQX_EXPORT bool keepsItsBytes(int fd);

/// Opens a file for reading with `open`, and again while what it opened is a spare that the next
/// version is being written into: what a reader that was held up for two versions has opened.
/// Nothing, with errno EAGAIN, while that goes on. A file that is so marked at its name is the file
/// itself, with a mode that its owner chose.
[[nodiscard]] UQX_EXPORT UniqueFd openSteadily(const std::function<UniqueFd()>& open);

/// Removes what replaceFile() staged for the file and left beside it when its writer was cut off,
/// by a kill or a power cut, before the rename: the staged copies of the phone's own users (see
/// shared_folder.h), to whom replaceFileWith() may give them, or of the file's owner, whom
/// replaceFile() gives them. Only a writer of the file can know that no
/// other writer is still at work, so call it only while holding the lock that every writer of the
/// file takes.
UQX_EXPORT void removeStagedCopies(const QString& path);

/// Gives the open file or directory the owner, group and mode (permission bits only) of
/// `original`: the owner where the process may give it away, and the group where it may choose it.
/// False when the mode cannot be set, unless the file system already gives that mode.
[[nodiscard]] UQX_EXPORT bool copyOwnerAndMode(int fd, const struct stat& original);

/// Writes all of the bytes, or returns false.
[[nodiscard]] UQX_EXPORT bool writeAll(int fd, QByteArrayView bytes);

} // namespace uqx
