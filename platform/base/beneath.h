#pragma once

#include "platform/base/export.h"
#include "platform/base/unique_fd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/// Reaching a path without crossing a link that someone else may have put there.
///
/// Everything below the mount point of phone memory or of a memory card may have been prepared by
/// someone else, and so may every folder that everyone may write elsewhere: the security
/// directory and /tmp hold folders that root makes and writes into. Another program may change
/// them between two of our steps. So every directory that root opens, makes, moves, removes or
/// changes something in is opened from `/` one component at a time, and what follows is done
/// relative to that descriptor: a link planted later cannot divert it. No link below a device's
/// mount point is followed. Above it, and outside the devices, a link is followed only where it
/// and the folder that holds it are root's (or this process's) and nobody else may write that
/// folder, as with the system's own links such as /tmp (see isSystemLink()); any other link ends
/// the walk like a missing directory.
namespace uqx {

/// The mount points of phone memory and the two memory cards, from FLASH_MOUNT_PATH,
/// CARD1_MOUNT_PATH and CARD2_MOUNT_PATH or their defaults, without their trailing slashes.
UQX_EXPORT QStringList deviceMountPoints();

/// Whether the path lies below the mount point of a memory card, and so may have been prepared.
UQX_EXPORT bool isOnMemoryCard(const QString& path);

/// How a walk makes the directories that are missing on its way.
struct MakeDirectory {
    /// Creates the missing directory `name` in `parent`. True when it did.
    std::function<bool(int parent, const char* name)> make;
    /// Readies what the walk met at `name` in `parent` for use: the directory `found`, or, when
    /// `found` is -1, something that is no directory. False when it may not be used: the walk
    /// then removes it and makes the directory anew. Without it, every directory found is used.
    std::function<bool(int parent, const char* name, int found)> adopt = {};

    explicit operator bool() const { return static_cast<bool>(make); }
};

/// Opens a directory for reading. Below a device it is reached from the device's mount point, and
/// a link, a missing directory or anything else at any level gives no descriptor, unless
/// `makeMissing` creates what is missing. A path with ".." components gives none either.
UQX_EXPORT UniqueFd openDirectory(const QString& dir, const MakeDirectory& makeMissing = {});

/// The directory that holds a path, opened as above, and the path's last component.
struct Parent {
    UniqueFd dir;
    QByteArray name; ///< the file system's bytes, never empty, "." or ".."
};

/// Nothing when the path has no last component or its directory cannot be opened.
UQX_EXPORT std::optional<Parent> openParent(const QString& path,
                                            const MakeDirectory& makeMissing = {});

/// The same for a path of the file system's bytes, whose last component keeps its bytes even where
/// they are no UTF-8. errno tells why there is nothing.
UQX_EXPORT std::optional<Parent> openParentOfBytes(QByteArrayView path);

/// Opens `name` in `parent` with the flags of open(2), never through a link at `name`, and without
/// waiting for the other end of a FIFO.
UQX_EXPORT UniqueFd openIn(int parent, const char* name, int flags, mode_t mode = 0666);

/// Removes whatever `name` in `parent` is: a file, a link (never what it leads to), or a directory
/// with everything in it. True when nothing is there afterwards.
UQX_EXPORT bool removeIn(int parent, const char* name);

/// Creates `name` in `parent` as a new regular file of this process, opened with the flags of
/// open(2), so that nothing is written through a link, into a FIFO or into a file that someone
/// else made or may still open. A file or a link at the name is removed first, and so is anything
/// that someone else put there in a folder that everyone may write (see shared_folder.h); a
/// device or another entry of ours is left alone, and no file is made. The file is made under a
/// hidden name and given its own in one step (see takeNameIn()), so that someone who keeps putting
/// something at the name cannot keep it from being made.
UQX_EXPORT UniqueFd createNewIn(int parent, const char* name, int flags, mode_t mode = 0666);

/// Gives the entry `staged` in `parent` the name `name` in one step. What createNewIn() would
/// remove at the name is swapped out and removed, however fast someone else puts it back; anything
/// else there stays, and so does the staged entry, with errno EEXIST. EINVAL where the file system
/// cannot exchange two names.
UQX_EXPORT bool takeNameIn(int parent, const char* staged, const char* name);

/// Creates `name` in `parent` as a new directory, after removing what createNewIn() would remove
/// at the name. True when it did.
UQX_EXPORT bool makeDirectoryIn(int parent, const char* name, mode_t mode);

/// Writes the directory's entries to the medium, so that a rename in it outlives a power cut.
[[nodiscard]] UQX_EXPORT bool syncDirectory(int dir);

} // namespace uqx
