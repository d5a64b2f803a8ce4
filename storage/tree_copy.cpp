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
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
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

/// A stretch of a file that holds data. Between two of them lies a hole, which reads as zeros and
/// takes no room.
struct Run {
    off_t begin;
    off_t end;
};

/// What a copy of a file takes on the target's file system.
struct Target {
    bool keepsHoles = false; ///< else a copy is as big as its file, holes and all
    qint64 blockSize = 1;    ///< each file takes whole blocks
};

/// File systems that store the zeros of a hole, which a memory card may well have.
constexpr long kWithoutHoles[] = {MSDOS_SUPER_MAGIC, EXFAT_SUPER_MAGIC};

Target targetOf(int dir)
{
    struct statfs fileSystem {};
    if (::fstatfs(dir, &fileSystem) != 0)
        return {};
    return {.keepsHoles = std::ranges::find(kWithoutHoles, long(fileSystem.f_type)) ==
                          std::end(kWithoutHoles),
            .blockSize = std::max<qint64>(fileSystem.f_bsize, 1)};
}

/// The runs of data in the open file of that size, in order, up to where the file ends now; each is
/// handed to `visit`, which stops the walk by returning false. A file system that tells no holes,
/// or a copy that is to keep none, takes the whole file for one run. False when the file cannot be
/// searched or `visit` stopped.
bool forEachRun(int fd, off_t size, bool skipHoles, const std::function<bool(Run)>& visit)
{
    if (!skipHoles)
        return visit({0, size});
    for (off_t offset = 0;;) {
        const off_t data = ::lseek(fd, offset, SEEK_DATA);
        if (data < 0 && errno == EINVAL && offset == 0)
            return visit({0, size});
        if (data < 0)
            return errno == ENXIO; // nothing but a hole up to the end
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole <= data || !visit({data, hole}))
            return false;
        offset = hole;
    }
}

/// Copies the run to the same place in `to`, and false when that is more than `budget` bytes,
/// which it lessens. A file that has shrunk since ends the run early.
bool copyRun(int from, int to, Run run, std::vector<char>& buffer, qint64& budget)
{
    if (::lseek(to, run.begin, SEEK_SET) != run.begin)
        return false;
    for (off_t at = run.begin; at < run.end;) {
        const auto wanted = size_t(std::min<off_t>(run.end - at, off_t(buffer.size())));
        const ssize_t count = ::pread(from, buffer.data(), wanted, at);
        if (count == 0)
            return true;
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 || count > budget || !uqx::writeAll(to, QByteArrayView(buffer.data(), count)))
            return false;
        budget -= count;
        at += count;
    }
    return true;
}

qint64 inWholeBlocks(qint64 bytes, qint64 blockSize)
{
    return (bytes + blockSize - 1) / blockSize * blockSize;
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
                       return mayLeaveBehind(name, *status, depth);
                   case Kind::File: {
                       const std::optional<qint64> bytes = allocationOf(dir, name, *status);
                       m_bytes += bytes.value_or(0);
                       return bytes.has_value();
                   }
                   case Kind::Directory:
                       if (isNeeded(name, *status, depth))
                           return false;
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
                       return mayLeaveBehind(name, *status, depth);
                   if (kindOf(*status) == Kind::Directory && isNeeded(name, *status, depth))
                       return false;
                   const UniqueFd source = openSeen(from, name.constData(), *status);
                   if (!source)
                       return false;
                   return kindOf(*status) == Kind::File
                              ? copyFile(source.get(), *status, to, name.constData())
                              : copyDirectory(source.get(), *status, to, name.constData(), depth);
               });
    }

    /// What the copies of the files that the checks so far have passed take on their targets.
    [[nodiscard]] qint64 bytesCounted() const { return m_bytes; }

    /// Makes ready for the copies, which write no more than the checks counted.
    void restartCount()
    {
        m_entries = 0;
        m_budget = m_bytes;
    }

    /// Takes on what the tree at hand keeps of owners and modes, and leaves behind, and the file
    /// system that it is copied onto.
    void setTree(const TreeCopy& tree, const Target& target)
    {
        m_origin = tree.origin;
        m_others = tree.others;
        m_target = target;
        m_neverLeftBehind = tree.neverLeftBehind;
    }

    /// Gives the open copy what it keeps of the original's owner, group and mode. A FAT card
    /// refuses any mode but its own even to root, and the copy then has the card's.
    bool takeOwnership(int copy, const struct stat& original) const
    {
        return uqx::copyOwnerAndMode(copy, ownershipFor(original, m_origin)) || errno == EPERM;
    }

private:
    /// Whether the entry must be a regular file that is copied. Only the tree's top holds such
    /// entries, and only those that are ours: what another user owns there, another user put
    /// there, perhaps where the original has no file.
    [[nodiscard]] bool isNeeded(QByteArrayView name, const struct stat& status, int depth) const
    {
        return depth == 0 && status.st_uid == ::geteuid() && m_neverLeftBehind &&
               m_neverLeftBehind(name);
    }

    /// Whether the entry, which is neither a regular file nor a directory, may stay behind.
    [[nodiscard]] bool mayLeaveBehind(QByteArrayView name, const struct stat& status,
                                      int depth) const
    {
        return m_others == Others::Skip && !isNeeded(name, status, depth);
    }

    std::optional<std::vector<QByteArray>> entriesToCopy(int dir, const TreeCopy::Choice& choose,
                                                         int depth)
    {
        std::optional<std::vector<QByteArray>> names = entryNamesIn(dir);
        if (!names || depth > kMaxTreeDepth)
            return std::nullopt;
        if (choose)
            std::erase_if(*names, [&](const QByteArray& name) { return !choose(name); });
        m_entries += qsizetype(names->size());
        return m_entries <= kMaxTreeEntries ? names : std::nullopt;
    }

    /// What a copy of the file seen so takes: its data in whole blocks, or all of it where the
    /// target keeps no holes. Nothing when the file cannot be searched.
    std::optional<qint64> allocationOf(int dir, const QByteArray& name, const struct stat& seen)
    {
        if (!m_target.keepsHoles)
            return inWholeBlocks(seen.st_size, m_target.blockSize);
        const UniqueFd file = openSeen(dir, name.constData(), seen);
        qint64 data = 0;
        const bool searched = file && forEachRun(file.get(), seen.st_size, true, [&](Run run) {
                                  data += run.end - run.begin;
                                  return true;
                              });
        return searched ? std::optional(inWholeBlocks(data, m_target.blockSize)) : std::nullopt;
    }

    /// A saved file may be sparse, such as one that anybody made as big as the medium in a folder
    /// open to all: written out, it would fill the target for nothing.
    bool copyContent(int source, int copy)
    {
        struct stat now {};
        const bool keepsHoles = m_target.keepsHoles;
        return ::fstat(source, &now) == 0 &&
               forEachRun(
                   source, now.st_size, keepsHoles,
                   [&](Run run) { return copyRun(source, copy, run, m_buffer, m_budget); }) &&
               (!keepsHoles || ::ftruncate(copy, now.st_size) == 0);
    }

    bool copyFile(int source, const struct stat& original, int to, const char* name)
    {
        // The copy's folders may be open to everyone, who may have put something at its name.
        UniqueFd copy = uqx::createNewIn(to, name, O_WRONLY, kUnfinishedFile);
        return copy && copyContent(source, copy.get()) && takeOwnership(copy.get(), original) &&
               ::fsync(copy.get()) == 0 && copy.close();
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
    Target m_target;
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
        copier.setTree(copies[i], targetOf(ends[i].to.get()));
        if (from >= 0 && !copier.isCopyable(from, copies[i].choose))
            return Status::IoError;
    }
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
        copier.setTree(tree, targetOf(end.to.get()));
        if (!copier.copyEntries(end.from.get(), end.to.get(), tree.choose) ||
            (tree.keepDirectoryOwnerAndMode &&
             !copier.takeOwnership(end.to.get(), end.fromStatus)) ||
            !uqx::syncDirectory(end.to.get()))
            return Status::IoError;
    }
    return Status::Ok;
}

} // namespace plix
