#pragma once

#include <sys/stat.h>
#include <unistd.h>

/// Folders that everyone may write, and whose entries in them are our own.
///
/// The Java runtime and every program of the phone must be able to create files in the folders of
/// the Java area, so those folders are open to everyone. They carry the sticky bit, as /tmp does:
/// anyone may still create a name there, but only root and the folder's owner may rename, replace
/// or remove an entry that is not theirs. So what the phone's own users put into such a folder
/// stays where it was put, and what anyone else put there is foreign.
namespace uqx {

/// The Java runtime's own user and group, which own the folders that the runtime writes into.
inline constexpr uid_t kJavaRuntimeUser = 518;
inline constexpr gid_t kJavaRuntimeGroup = 233;

/// The phone's own user, under which the first boot installs the factory suites, and whose records
/// of them are the phone's.
inline constexpr uid_t kPhoneUser = 2000;

/// Read, write and search for everyone, and the sticky bit.
inline constexpr mode_t kSharedFolderMode = S_ISVTX | ACCESSPERMS;

// Who counts as our own depends on what the file decides. The kinds stand here side by side. The
// effective user is the one whose files this process makes; the real user is the one it acts for,
// whose programs may have made a record before this one ran with root's rights on their behalf.

/// Whether an entry of a shared folder may have been made by root, the Java runtime, the phone's
/// own user or this process. They all write into the Java area, so any of them may have made it;
/// this process makes its files as its effective user.
[[nodiscard]] inline bool isTrustedOwner(uid_t owner)
{
    return owner == 0 || owner == kJavaRuntimeUser || owner == kPhoneUser || owner == ::geteuid();
}

/// Whether a record of this owner may decide what root does: root's, or the real user's, who
/// started the program that wrote it. Nobody else's, not even the Java runtime's: its programs run
/// what suites bring.
[[nodiscard]] inline bool isRecordOwner(uid_t owner)
{
    return owner == 0 || owner == ::getuid();
}

/// Whether a folder of this owner may hold the crash markers: the owners of records, and the Java
/// runtime, which makes the folders of the Java area. What it holds is judged as a record.
[[nodiscard]] inline bool isMarkerFolderOwner(uid_t owner)
{
    return isRecordOwner(owner) || owner == kJavaRuntimeUser;
}

/// Whether a folder of this owner is one that root may make in a shared place and write its own
/// files into: root's, or this process's, which made it under its effective user.
[[nodiscard]] inline bool isOwnFolderOwner(uid_t owner)
{
    return owner == 0 || owner == ::geteuid();
}

/// Whether a walk may follow the link, found in that folder: nobody but root or this process can
/// have put it there or can change it, as with the system's own links such as /tmp.
[[nodiscard]] inline bool isSystemLink(const struct stat& folder, const struct stat& link)
{
    return S_ISLNK(link.st_mode) && isOwnFolderOwner(link.st_uid) &&
           isOwnFolderOwner(folder.st_uid) && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

/// Whether everyone may write into the directory.
[[nodiscard]] inline bool isOpenToEveryone(const struct stat& dir)
{
    return S_ISDIR(dir.st_mode) && (dir.st_mode & S_IWOTH) != 0;
}

/// Whether the directory is one of our folders that everyone may write, where nobody but its
/// owner and root can take away or replace what is not theirs.
[[nodiscard]] inline bool isSharedFolder(const struct stat& dir)
{
    return isOpenToEveryone(dir) && (dir.st_mode & S_ISVTX) != 0 && isTrustedOwner(dir.st_uid);
}

/// Whether the file has more than one name. We never give one a second name, but where the kernel
/// lets anyone link any file, another user may give one to a file of root's.
[[nodiscard]] inline bool hasOtherNames(const struct stat& entry)
{
    return !S_ISDIR(entry.st_mode) && entry.st_nlink > 1;
}

/// Whether the entry, found in a shared folder, was put there by someone else.
[[nodiscard]] inline bool isForeignIn(const struct stat& folder, const struct stat& entry)
{
    return isSharedFolder(folder) && (!isTrustedOwner(entry.st_uid) || hasOtherNames(entry));
}

/// Whether a directory that root made in a shared place, and writes its files into, is one that it
/// may use as it stands: a real directory of its own, whose files nobody else may replace.
[[nodiscard]] inline bool isOwnFolder(const struct stat& dir)
{
    return S_ISDIR(dir.st_mode) && isOwnFolderOwner(dir.st_uid) && (dir.st_mode & S_IWOTH) == 0;
}

/// Gives the open directory the sticky bit when it is ours and everyone may write it, as folders
/// made before such folders had that bit may be.
inline void makeStickyIfShared(int dir)
{
    struct stat status {};
    if (::fstat(dir, &status) == 0 && isOpenToEveryone(status) && (status.st_mode & S_ISVTX) == 0 &&
        isTrustedOwner(status.st_uid))
        ::fchmod(dir, (status.st_mode & ALLPERMS) | S_ISVTX);
}

} // namespace uqx
