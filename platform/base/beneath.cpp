#include "platform/base/beneath.h"

#include "platform/base/phone_path.h"
#include "platform/base/shared_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cerrno>
#include <tuple>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace uqx {
namespace {

struct MountPoint {
    const char* variable;
    const char* fallback;
};

constexpr std::array<MountPoint, 3> kMountPoints{{
    {"FLASH_MOUNT_PATH", "/diska/"},
    {"CARD1_MOUNT_PATH", "/mmc/mmca1/"},
    {"CARD2_MOUNT_PATH", "/mmc/mmcb1/"},
}};

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Passing through a directory needs only the right to search it, as it would for a whole path.
constexpr int kPassageFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isBelow(const QString& path, const QString& top)
{
    return path == top || (path.startsWith(top) && path.at(top.size()) == '/') || top == "/";
}

/// The longest mount point that holds the path; the empty text when none does.
QString mountPointOf(const QString& path)
{
    QString longest;
    for (const QString& mountPoint : deviceMountPoints())
        if (mountPoint.size() > longest.size() && isBelow(path, mountPoint))
            longest = mountPoint;
    return longest;
}

/// How often a directory is made anew, or a file created, while someone else keeps putting
/// something in its place.
constexpr int kMakeAttempts = 4;

/// How deep removeIn() goes into a tree that someone else made.
constexpr int kMaxRemovalDepth = 64;

UniqueFd openSubdirectory(int parent, const QByteArray& name, int flags,
                          const MakeDirectory& makeMissing)
{
    for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
        UniqueFd child(::openat(parent, name.constData(), flags));
        if (!makeMissing || (!child && errno != ENOENT && !makeMissing.adopt))
            return child;
        if (child || errno != ENOENT) {
            const int failure = errno; // what the caller learns when it is kept
            if (!makeMissing.adopt || makeMissing.adopt(parent, name.constData(), child.get())) {
                errno = failure;
                return child;
            }
            if (!removeIn(parent, name.constData()))
                continue;
        }
        // Someone else may make it meanwhile; whatever is there then is looked at the same way.
        std::ignore = makeMissing.make(parent, name.constData());
    }
    return {};
}

/// Removes the tree. When it cannot, errno is ENOTEMPTY if only because it is too deep or someone
/// kept adding to it.
bool removeTreeIn(int parent, const char* name, int depth)
{
    if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    if (depth >= kMaxRemovalDepth) {
        errno = ENOTEMPTY;
        return false;
    }
    const int dir = ::openat(parent, name, kDirectoryFlags | O_NOFOLLOW);
    DIR* listing = dir >= 0 ? ::fdopendir(dir) : nullptr;
    if (!listing) {
        if (dir >= 0)
            ::close(dir);
        return false;
    }
    int failure = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArrayView inner(entry->d_name);
        if (inner != "." && inner != ".." && !removeTreeIn(dir, entry->d_name, depth + 1) &&
            failure == 0)
            failure = errno;
    }
    ::closedir(listing);
    if (failure != 0 && failure != ENOTEMPTY) {
        errno = failure;
        return false;
    }
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

/// Opens `dir` from `top`, one component at a time. The last one is opened for reading where the
/// process may read it, so that it can be listed and flushed.
UniqueFd walk(const QString& top, const QString& dir, bool followLinks,
              const MakeDirectory& makeMissing)
{
    const int links = followLinks ? 0 : O_NOFOLLOW;
    const QStringList components = dir.mid(top.size()).split('/', Qt::SkipEmptyParts);
    UniqueFd current(
        ::open(top.toUtf8().constData(), components.isEmpty() ? kDirectoryFlags : kPassageFlags));
    for (qsizetype i = 0; i < components.size() && current; ++i) {
        const QByteArray name = components.at(i).toUtf8();
        if (i + 1 < components.size()) {
            current = openSubdirectory(current.get(), name, kPassageFlags | links, makeMissing);
            continue;
        }
        UniqueFd last = openSubdirectory(current.get(), name, kDirectoryFlags | links, makeMissing);
        if (!last && errno == EACCES)
            last = openSubdirectory(current.get(), name, kPassageFlags | links, {});
        current = std::move(last);
    }
    return current;
}

/// Whether a new entry may take the place of what `found` is: a file or a link, or anything else
/// but a device that someone else put into a shared folder of ours.
bool mayReplace(int parent, const struct stat& found)
{
    if (S_ISREG(found.st_mode) || S_ISLNK(found.st_mode))
        return true;
    struct stat folder {};
    return !S_ISCHR(found.st_mode) && !S_ISBLK(found.st_mode) && ::fstat(parent, &folder) == 0 &&
           isForeignIn(folder, found);
}

/// Whether what is at `name` in `parent` may be replaced; false, with errno set, also when nothing
/// is there.
bool mayReplaceIn(int parent, const char* name)
{
    struct stat found {};
    if (::fstatat(parent, name, &found, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (mayReplace(parent, found))
        return true;
    errno = EEXIST;
    return false;
}

/// Makes room for a new file at `name` in `parent`, removing what mayReplace() allows.
bool clearForNewFile(int parent, const char* name)
{
    if (mayReplaceIn(parent, name))
        return removeIn(parent, name);
    return errno == ENOENT;
}

QByteArray newStagingName()
{
    return ".made-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
}

/// Creates the file at `name` as createNewIn() does, by trying again while someone else keeps
/// putting something there: for a file system that cannot exchange two names.
UniqueFd createInPlace(int parent, const char* name, int flags, mode_t mode)
{
    for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
        if (!clearForNewFile(parent, name))
            return {};
        UniqueFd file = openIn(parent, name, flags | O_CREAT | O_EXCL, mode);
        if (file || errno != EEXIST)
            return file;
    }
    return {};
}

} // namespace

QStringList deviceMountPoints()
{
    QStringList mountPoints;
    for (const MountPoint& mountPoint : kMountPoints) {
        const QString value = environmentText(mountPoint.variable);
        mountPoints.append(cleanAbsolute(value.isEmpty() ? phonePath(mountPoint.fallback) : value));
    }
    return mountPoints;
}

bool isOnMemoryCard(const QString& path)
{
    const QString mountPoint = mountPointOf(cleanAbsolute(path));
    return !mountPoint.isEmpty() && deviceMountPoints().indexOf(mountPoint) > 0;
}

UniqueFd openDirectory(const QString& dir, const MakeDirectory& makeMissing)
{
    if (dir.isEmpty() || dir.split('/').contains(".."))
        return {};
    const QString path = cleanAbsolute(dir);
    const QString mountPoint = mountPointOf(path);
    return mountPoint.isEmpty() ? walk("/", path, true, makeMissing)
                                : walk(mountPoint, path, false, makeMissing);
}

std::optional<Parent> openParent(const QString& path, const MakeDirectory& makeMissing)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QString name = path.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return std::nullopt;
    const QString directory = slash < 0    ? QString(".")
                              : slash == 0 ? QString("/")
                                           : path.left(slash);
    UniqueFd dir = openDirectory(directory, makeMissing);
    if (!dir)
        return std::nullopt;
    return Parent{std::move(dir), name.toUtf8()};
}

std::optional<Parent> openParentOfBytes(QByteArrayView path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArrayView name = path.sliced(slash + 1);
    if (name.isEmpty() || name == "." || name == "..") {
        errno = EINVAL;
        return std::nullopt;
    }
    const QString directory =
        slash < 0 ? QString(".") : QString::fromUtf8(path.first(std::max<qsizetype>(slash, 1)));
    UniqueFd dir = openDirectory(directory);
    if (!dir)
        return std::nullopt;
    return Parent{std::move(dir), name.toByteArray()};
}

UniqueFd openIn(int parent, const char* name, int flags, mode_t mode)
{
    return UniqueFd(
        ::openat(parent, name, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
}

bool removeIn(int parent, const char* name)
{
    if (removeTreeIn(parent, name, 0))
        return true;
    if (errno != ENOTEMPTY && errno != EEXIST)
        return false;
    // Someone keeps adding to a directory there: it is moved out of the way and left to go later.
    const QByteArray aside =
        ".removed-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    if (::renameat(parent, name, parent, aside.constData()) != 0)
        return false;
    std::ignore = removeTreeIn(parent, aside.constData(), 0);
    return true;
}

bool takeNameIn(int parent, const char* staged, const char* name)
{
    if (::renameat2(parent, staged, parent, name, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EEXIST || !mayReplaceIn(parent, name) ||
        ::renameat2(parent, staged, parent, name, RENAME_EXCHANGE) != 0)
        return false;
    // What was swapped out may have changed since it was looked at.
    struct stat out {};
    if (::fstatat(parent, staged, &out, AT_SYMLINK_NOFOLLOW) == 0 && !mayReplace(parent, out)) {
        if (::renameat2(parent, staged, parent, name, RENAME_EXCHANGE) == 0)
            errno = EEXIST;
        return false;
    }
    std::ignore = removeIn(parent, staged);
    return true;
}

namespace {

/// The rest of createNewIn(), once something that may be replaced was found at the name.
UniqueFd createInPlaceOf(int parent, const char* name, int flags, mode_t mode)
{
    const QByteArray staged = newStagingName();
    UniqueFd file = openIn(parent, staged.constData(), flags | O_CREAT | O_EXCL, mode);
    if (!file)
        return {};
    if (takeNameIn(parent, staged.constData(), name))
        return file;
    const int failure = errno;
    ::unlinkat(parent, staged.constData(), 0);
    errno = failure;
    return failure == EINVAL || failure == ENOSYS ? createInPlace(parent, name, flags, mode)
                                                  : UniqueFd();
}

} // namespace

UniqueFd createNewIn(int parent, const char* name, int flags, mode_t mode)
{
    UniqueFd file = openIn(parent, name, flags | O_CREAT | O_EXCL, mode);
    if (file || errno != EEXIST)
        return file;
    if (!mayReplaceIn(parent, name) && errno != ENOENT)
        return {};
    // Made under a name of its own, the file takes its name in one step, however fast someone
    // else puts something there.
    return createInPlaceOf(parent, name, flags, mode);
}

bool makeDirectoryIn(int parent, const char* name, mode_t mode)
{
    for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
        if (::mkdirat(parent, name, mode) == 0)
            return true;
        if (errno != EEXIST || !clearForNewFile(parent, name))
            return false;
    }
    return false;
}

bool syncDirectory(int dir)
{
    if (::fsync(dir) == 0)
        return true;
    // Some file systems cannot flush a directory on its own, and say so; theirs flush with it. A
    // directory that may be searched but not read is only a passage, and flushing it takes all.
    if (errno == EINVAL || errno == EROFS)
        return true;
    if (errno != EBADF)
        return false;
    ::sync();
    return true;
}

} // namespace uqx
