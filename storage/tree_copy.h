#pragma once

#include "platform/am/am_global.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <vector>

/// Copying directory trees that someone else may have prepared, such as a suite's saved data on a
/// memory card, without being led anywhere by what is in them.
namespace plix {

/// The deepest nesting below a source directory, and the most entries in all, that a copy takes.
/// Far beyond what a suite's data ever holds; a tree beyond them is refused.
inline constexpr int kMaxTreeDepth = 32;
inline constexpr qsizetype kMaxTreeEntries = 100000;

/// Where a tree comes from, which decides how much of its owners and modes its copy keeps.
enum class Origin {
    Own,     ///< the target's own device, or a device no safer than the target: all is kept
    Outside, ///< outside input, such as a memory card, copied onto a device that others rely on
};

/// Outside when `from` is a memory card and `to` is another device.
Origin originOf(AM_Global::Device from, AM_Global::Device to);

/// What a copy does with an entry that is neither a regular file nor a directory (a link, a FIFO,
/// a device or a socket), or that is a file with other names as well.
enum class Others {
    Refuse, ///< nothing is copied at all
    Skip,   ///< it is left behind, neither followed nor opened, and the rest is copied
};

/// One directory's part of a copy.
struct TreeCopy {
    /// Chooses an entry of `from` by its name, the file system's bytes.
    using Choice = std::function<bool(QByteArrayView name)>;

    QString from;       ///< a directory; a missing one holds nothing to copy
    QString to;         ///< an existing directory, into which the chosen entries go
    Choice choose = {}; ///< every entry when empty; all that lies below a chosen one is copied
    bool keepDirectoryOwnerAndMode = false; ///< `to` takes the owner, group and mode of `from`
    Origin origin = Origin::Own;
    Others others = Others::Refuse; ///< also for `from` itself, which then holds nothing to copy
    /// Chooses, among the entries of `from`, those that are never left behind: when one of them is
    /// ours and not a regular file, nothing is copied, whatever `others` says. One that another
    /// user owns is as any other entry. With such a choice, `from` itself is never left behind.
    Choice neverLeftBehind = {};
};

/// Copies the chosen entries of each `from`, and everything below them, into its `to`.
///
/// First all the sources are looked at, and when any of them goes beyond the limits above, or holds
/// anything but regular files and directories where its `others` or `neverLeftBehind` refuse them,
/// nothing is copied.
/// Both sides are reached without crossing a link below a device (platform/base/beneath.h).
/// Each file and directory is created anew, never over something that is there and never through a
/// link, and gets its original's mode, its group where the process may choose it, and its owner
/// where the process may give it away; where the file system keeps no modes, those it gives are
/// taken. From outside, a copy never gets write permission for others, and one whose owner is
/// neither root nor the Java runtime's user (or whose group is neither root's nor the runtime's)
/// gets the runtime's: so the runtime can still write its records, while a prepared card makes no
/// folder in phone memory that another user owns or that everyone may write. Set-user-id,
/// set-group-id and sticky bits are never copied.
///
/// A file's holes stay holes, except on a file system that keeps none (FAT, exFAT), where the copy
/// is as big as its file. Nothing is copied either when the target lacks room for what the copies
/// take there, in whole blocks, and the least headroom of a suite; nor is more ever written than
/// was counted.
///
/// Returns Ok with everything on the medium; InsufficientMemory when the target lacks room, and
/// IoError when anything else fails. What was copied until a failure stays, for the caller to
/// remove with the target.
[[nodiscard]] int copyTrees(const std::vector<TreeCopy>& copies);

} // namespace plix
