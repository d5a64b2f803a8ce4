#include "storage/tree_copy.h"

#include "package/status.h"
#include "platform/base/beneath.h"
#include "platform/base/unique_fd.h"
#include "platform/base/whole_file.h"
#include "storage/file_io.h"
#include "storage/space_rule.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace plix {
namespace {

using uqx::UniqueFd;

constexpr size_t kBlockSize = size_t{64} * 1024;

// Until a copy is complete, only its maker may look into it.
constexpr mode_t kUnfinishedFile = S_IRUSR | S_IWUSR;
constexpr mode_t kUnfinishedDirectory = S_IRWXU;

enum class Kind { File, Directory, Other };

/// A file with another name is somewhere else too, where the tree's maker need not be able to read
/// it: a kernel that does not protect hard links lets anyone link any file. A file system that
/// counts no links may give 0.
Kind kindOf(const struct stat& status)
{
    if (S_ISREG(status.st_mode))
        return status.st_nlink <= 1 ? Kind::File : Kind::Other;
    return S_ISDIR(status.st_mode) ? Kind::Directory : Kind::Other;
}

std::optional<struct stat> statusIn(int dir, const char* name)
{
    struct stat status {};
    if (::fstatat(dir, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return status;
}

bool isSameInode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// Opens what was seen as a regular file or a directory, provided it still is the same one.
UniqueFd openSeen(int dir, const char* name, const struct stat& seen)
{
    const int flags = kindOf(seen) == Kind::Directory ? O_RDONLY | O_DIRECTORY : O_RDONLY;
    UniqueFd fd = uqx::openIn(dir, name, flags);
    struct stat opened {};
    if (!fd || ::fstat(fd.get(), &opened) != 0 || !isSameInode(opened, seen) ||
        kindOf(opened) != kindOf(seen))
        return {};
    return fd;
}

struct DirectoryCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

/// The names in the directory, sorted, without "." and "..". Nothing when it cannot be read.
std::optional<std::vector<QByteArray>> namesIn(int dir)
{
    const int listed = ::dup(dir);
    const std::unique_ptr<DIR, DirectoryCloser> stream(listed < 0 ? nullptr : ::fdopendir(listed));
    if (!stream) {
        if (listed >= 0)
            ::close(listed);
        return std::nullopt;
    }
    // The copy of the descriptor shares its position, which an earlier listing may have moved.
    ::rewinddir(stream.get());
    std::vector<QByteArray> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream.get());
        if (!entry)
            break;
        const QByteArrayView name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name.toByteArray());
    }
    if (errno != 0)
        return std::nullopt;
    std::ranges::sort(names);
    return names;
}

/// Copies the rest of `from`, and false when that is more than `budget` bytes, which it lessens.
bool copyBytes(int from, int to, std::vector<char>& buffer, qint64& budget)
{
    for (;;) {
        const ssize_t count = ::read(from, buffer.data(), buffer.size());
        if (count == 0)
            return true;
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 || count > budget || !uqx::writeAll(to, QByteArrayView(buffer.data(), count)))
            return false;
        budget -= count;
    }
}

/// The bytes that an unprivileged writer may still put on the directory's file system.
qint64 roomIn(int dir)
{
    struct statvfs usage {};
    if (::fstatvfs(dir, &usage) != 0)
        return 0;
    return qint64(usage.f_bavail) * qint64(usage.f_frsize);
}

/// What a copy keeps of the original's owner, group and mode.
struct stat ownershipFor(const struct stat& original, Origin origin)
{
    struct stat kept = original;
    kept.st_mode &= ~mode_t{S_ISUID | S_ISGID | S_ISVTX};
    if (origin == Origin::Own)
        return kept;
    // A card decides nothing about who owns data in phone memory, and a FAT card shows every file
    // as root's anyway: the copies are the Java runtime's, which must go on writing its records.
    kept.st_mode &= ~mode_t{S_IWOTH};
    kept.st_uid = kJavaRuntimeUser;
    kept.st_gid = kJavaRuntimeGroup;
    return kept;
}

/// One run of copyTrees(): the limits count for all of its trees together.
class Copier {
public:
    /// Whether what would be copied from below the directory is within the limits, and holds
    /// nothing but regular files and directories unless the others are to be skipped.
    bool isCopyable(int dir, const TreeCopy::Choice& choose, int depth = 0)
    {
        const auto names = entriesToCopy(dir, choose, depth);
        return names && std::ranges::all_of(*names, [&](const QByteArray& name) {
                   const std::optional<struct stat> status = statusIn(dir, name.constData());
                   if (!status)
                       return false;
                   switch (kindOf(*status)) {
                   case Kind::Other:
                       return mayLeaveBehind(name, depth);
                   case Kind::File:
                       m_bytes += status->st_size;
                       return true;
                   case Kind::Directory:
                       break;
                   }
                   const UniqueFd below = openSeen(dir, name.constData(), *status);
                   return below && isCopyable(below.get(), {}, depth + 1);
               });
    }

    /// Copies what the check above passed. The check is made again on the way, since the source
    /// may have changed since. The caller flushes `to`.
    bool copyEntries(int from, int to, const TreeCopy::Choice& choose, int depth = 0)
    {
        const auto names = entriesToCopy(from, choose, depth);
        return names && std::ranges::all_of(*names, [&](const QByteArray& name) {
                   const std::optional<struct stat> status = statusIn(from, name.constData());
                   if (!status)
                       return false;
                   if (kindOf(*status) == Kind::Other)
                       return mayLeaveBehind(name, depth);
                   const UniqueFd source = openSeen(from, name.constData(), *status);
                   if (!source)
                       return false;
                   return kindOf(*status) == Kind::File
                              ? copyFile(source.get(), *status, to, name.constData())
                              : copyDirectory(source.get(), *status, to, name.constData(), depth);
               });
    }

    /// The apparent size of the files that the checks so far have passed.
    [[nodiscard]] qint64 bytesCounted() const { return m_bytes; }

    /// Makes ready for the copies, which write no more than the checks counted.
    void restartCount()
    {
        m_entries = 0;
        m_budget = m_bytes;
    }

    /// Takes on what the tree at hand keeps of owners and modes, and leaves behind.
    void setTree(const TreeCopy& tree)
    {
        m_origin = tree.origin;
        m_others = tree.others;
        m_neverLeftBehind = tree.neverLeftBehind;
    }

    /// Gives the open copy what it keeps of the original's owner, group and mode. A FAT card
    /// refuses any mode but its own even to root, and the copy then has the card's.
    bool takeOwnership(int copy, const struct stat& original) const
    {
        return uqx::copyOwnerAndMode(copy, ownershipFor(original, m_origin)) || errno == EPERM;
    }

private:
    /// Whether the entry, which is neither a regular file nor a directory, may stay behind. Only
    /// the tree's top holds entries that are never left behind.
    [[nodiscard]] bool mayLeaveBehind(QByteArrayView name, int depth) const
    {
        const bool isNeeded = depth == 0 && m_neverLeftBehind && m_neverLeftBehind(name);
        return m_others == Others::Skip && !isNeeded;
    }

    std::optional<std::vector<QByteArray>> entriesToCopy(int dir, const TreeCopy::Choice& choose,
                                                         int depth)
    {
        std::optional<std::vector<QByteArray>> names = namesIn(dir);
        if (!names || depth > kMaxTreeDepth)
            return std::nullopt;
        if (choose)
            std::erase_if(*names, [&](const QByteArray& name) { return !choose(name); });
        m_entries += qsizetype(names->size());
        return m_entries <= kMaxTreeEntries ? names : std::nullopt;
    }

    bool copyFile(int source, const struct stat& original, int to, const char* name)
    {
        // The copy's folders may be open to everyone, who may have put something at its name.
        UniqueFd copy = uqx::createNewIn(to, name, O_WRONLY, kUnfinishedFile);
        return copy && copyBytes(source, copy.get(), m_buffer, m_budget) &&
               takeOwnership(copy.get(), original) && ::fsync(copy.get()) == 0 && copy.close();
    }

    bool copyDirectory(int source, const struct stat& original, int to, const char* name, int depth)
    {
        if (!uqx::makeDirectoryIn(to, name, kUnfinishedDirectory))
            return false;
        const UniqueFd copy = uqx::openIn(to, name, O_RDONLY | O_DIRECTORY);
        // The original's mode comes last: it may shut out even its maker.
        return copy && copyEntries(source, copy.get(), {}, depth + 1) &&
               takeOwnership(copy.get(), original) && uqx::syncDirectory(copy.get());
    }

    qsizetype m_entries = 0;
    qint64 m_bytes = 0;
    qint64 m_budget = 0;
    Origin m_origin = Origin::Own;
    Others m_others = Others::Refuse;
    TreeCopy::Choice m_neverLeftBehind;
    std::vector<char> m_buffer = std::vector<char>(kBlockSize);
};

/// The two ends of one tree, opened.
struct OpenedCopy {
    UniqueFd from; ///< none when there is nothing to copy
    struct stat fromStatus {};
    UniqueFd to;
};

std::optional<OpenedCopy> openEnds(const TreeCopy& tree)
{
    OpenedCopy opened;
    const std::optional<uqx::Parent> parent = uqx::openParent(tree.from);
    if (!parent)
        return std::nullopt;
    const std::optional<struct stat> status = statusIn(parent->dir.get(), parent->name.constData());
    // A source that is to be left behind holds nothing to copy, as a missing one. One that holds
    // what is never left behind is not left behind either.
    const bool isLeftBehind = status && kindOf(*status) == Kind::Other &&
                              tree.others == Others::Skip && !tree.neverLeftBehind;
    if (status && !isLeftBehind) {
        if (kindOf(*status) != Kind::Directory)
            return std::nullopt;
        opened.fromStatus = *status;
        opened.from = openSeen(parent->dir.get(), parent->name.constData(), *status);
        if (!opened.from)
            return std::nullopt;
    } else if (!status && errno != ENOENT) {
        return std::nullopt;
    }
    opened.to = uqx::openDirectory(tree.to);
    return opened.to ? std::optional(std::move(opened)) : std::nullopt;
}

} // namespace

Origin originOf(AM_Global::Device from, AM_Global::Device to)
{
    const bool fromCard = from == AM_Global::Card1 || from == AM_Global::Card2;
    return fromCard && to != from ? Origin::Outside : Origin::Own;
}

int copyTrees(const std::vector<TreeCopy>& copies)
{
    std::vector<OpenedCopy> ends;
    for (const TreeCopy& tree : copies) {
        std::optional<OpenedCopy> opened = openEnds(tree);
        if (!opened)
            return Status::IoError;
        ends.push_back(std::move(*opened));
    }

    Copier copier;
    for (size_t i = 0; i < ends.size(); ++i) {
        const int from = ends[i].from.get();
        copier.setTree(copies[i]);
        if (from >= 0 && !copier.isCopyable(from, copies[i].choose))
            return Status::IoError;
    }
    // A sparse file on a card would be written out whole.
    const qint64 need = copier.bytesCounted() + kMinHeadroom;
    if (std::ranges::any_of(
            ends, [&](const OpenedCopy& end) { return end.from && roomIn(end.to.get()) < need; }))
        return Status::InsufficientMemory;

    copier.restartCount();
    for (size_t i = 0; i < ends.size(); ++i) {
        const TreeCopy& tree = copies[i];
        const OpenedCopy& end = ends[i];
        if (!end.from)
            continue;
        copier.setTree(tree);
        if (!copier.copyEntries(end.from.get(), end.to.get(), tree.choose) ||
            (tree.keepDirectoryOwnerAndMode &&
             !copier.takeOwnership(end.to.get(), end.fromStatus)) ||
            !uqx::syncDirectory(end.to.get()))
            return Status::IoError;
    }
    return Status::Ok;
}

} // namespace plix
