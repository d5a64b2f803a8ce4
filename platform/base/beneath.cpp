#include "platform/base/beneath.h"

#include "platform/base/phone_path.h"
#include "platform/base/shared_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <tuple>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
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

/// How many directories of a tree removeIn() holds open at once. What lies deeper is moved up and
/// removed from there.
constexpr int kMaxRemovalDepth = 64;
/// How often one removal moves a part of its tree up: far more than any package or suite needs,
/// and an end for one that someone keeps growing.
constexpr std::size_t kMaxHoists = 4096;

/// What a step of the walk reached: a directory, or a link that it may follow.
struct Reached {
    UniqueFd dir;
    QByteArray link; ///< the trusted link's target, when the step met one
};

/// The target of the link at `name` in `parent` when the walk may follow it (see
/// isSystemLink()); nothing, with errno as the failed open left it, otherwise.
std::optional<QByteArray> trustedLinkAt(int parent, const char* name)
{
    const int failure = errno;
    struct stat link {};
    struct stat folder {};
    std::optional<QByteArray> target;
    if (::fstatat(parent, name, &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode) &&
        ::fstat(parent, &folder) == 0 && isSystemLink(folder, link)) {
        QByteArray bytes(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlinkat(parent, name, bytes.data(), bytes.size());
        if (length > 0 && length < bytes.size())
            target = bytes.first(length);
    }
    errno = failure;
    return target;
}

Reached openSubdirectory(int parent, const QByteArray& name, int flags, bool mayFollow,
                         const MakeDirectory& makeMissing)
{
    for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
        UniqueFd child(::openat(parent, name.constData(), flags | O_NOFOLLOW));
        // Opened without following, a link is no directory.
        if (!child && mayFollow && (errno == ENOTDIR || errno == ELOOP))
            if (std::optional<QByteArray> target = trustedLinkAt(parent, name.constData()))
                return {{}, std::move(*target)};
        if (!makeMissing || (!child && errno != ENOENT && !makeMissing.adopt))
            return {std::move(child), {}};
        if (child || errno != ENOENT) {
            const int failure = errno; // what the caller learns when it is kept
            if (!makeMissing.adopt || makeMissing.adopt(parent, name.constData(), child.get())) {
                errno = failure;
                return {std::move(child), {}};
            }
            if (!removeIn(parent, name.constData()))
                continue;
        }
        // Someone else may make it meanwhile; whatever is there then is looked at the same way.
        std::ignore = makeMissing.make(parent, name.constData());
    }
    return {};
}

QByteArray setAsideName()
{
    return ".removed-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
}

/// One removal of a tree: the directory that holds it, and the parts of it that lay too deep to be
/// removed in one descent, moved up beside it under names of their own.
struct Removal {
    int top;
    std::vector<QByteArray> hoisted;
};

/// Moves the directory up beside the tree, to be removed from there. When it cannot, the tree
/// counts as too deep, as it did before anything was hoisted.
bool hoist(Removal& removal, int parent, const char* name)
{
    QByteArray aside = setAsideName();
    if (removal.hoisted.size() >= kMaxHoists ||
        ::renameat(parent, name, removal.top, aside.constData()) != 0) {
        errno = ENOTEMPTY;
        return false;
    }
    removal.hoisted.push_back(std::move(aside));
    return true;
}

/// Removes the tree, but for what it hoists. When it cannot, errno is ENOTEMPTY if only because
/// it is too deep or someone kept adding to it.
bool removeTreeIn(Removal& removal, int parent, const char* name, int depth)
{
    if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    if (depth >= kMaxRemovalDepth)
        return hoist(removal, parent, name);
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
        if (inner != "." && inner != ".." &&
            !removeTreeIn(removal, dir, entry->d_name, depth + 1) && failure == 0)
            failure = errno;
    }
    ::closedir(listing);
    if (failure != 0 && failure != ENOTEMPTY) {
        errno = failure;
        return false;
    }
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

/// Removes the tree at `name` in `parent`, and then whatever of it was hoisted, however deep it
/// went. True when nothing is left at `name`; what was hoisted and is still there stays aside.
bool removeTreeIn(int parent, const char* name)
{
    Removal removal{parent, {}};
    const bool removed = removeTreeIn(removal, parent, name, 0);
    const int failure = errno;
    // Each part may hoist more of itself, which the loop then reaches too.
    for (std::size_t i = 0; i < removal.hoisted.size(); ++i) {
        const QByteArray part = removal.hoisted[i]; // the list grows meanwhile
        std::ignore = removeTreeIn(removal, parent, part.constData(), 0);
    }
    errno = failure;
    return removed;
}

/// How many links one walk follows, as the kernel would.
constexpr int kMaxLinks = 40;

/// A component still to be opened, whether a link may stand at it, and whether the walk may make
/// or adopt it.
struct Component {
    QByteArray name;
    bool mayFollow;
    bool mayMake;
};

/// Pushes the components of a path onto the stack of those still to be opened, the first on top.
void pushComponents(std::vector<Component>& pending, QByteArrayView path, bool mayMake)
{
    const QList<QByteArray> names = path.toByteArray().split('/');
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        if (!name->isEmpty() && *name != ".")
            pending.push_back({*name, true, mayMake});
}

/// Opens the absolute path in one step when no link stands anywhere on it; else, and where the
/// kernel cannot tell, gives no descriptor, and the walk goes one component at a time.
UniqueFd openWithoutLinks(const QByteArray& path, int flags)
{
#ifdef SYS_openat2
    open_how how{};
    how.flags = static_cast<quint64>(flags);
    how.resolve = RESOLVE_NO_SYMLINKS;
    return UniqueFd(
        static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.constData(), &how, sizeof how)));
#else
    std::ignore = path;
    std::ignore = flags;
    return {};
#endif
}

/// Opens a path that holds no link in one step, as the walk would reach it. Nothing when the walk
/// has to go one component at a time; an empty descriptor when what is missing is missing for the
/// walk too.
std::optional<UniqueFd> openInOneStep(const QByteArray& path)
{
    if (UniqueFd direct = openWithoutLinks(path, kDirectoryFlags))
        return direct;
    if (errno == EACCES)
        if (UniqueFd direct = openWithoutLinks(path, kPassageFlags))
            return direct;
    // A link gives ELOOP there, so ENOENT means that something on the way is missing.
    if (errno == ENOENT)
        return UniqueFd();
    return std::nullopt;
}

/// One walk from `/` down the components still to be opened, the next on top of the stack.
class Walk {
public:
    Walk(std::vector<Component> pending, const MakeDirectory& makeMissing)
        : m_pending(std::move(pending)), m_makeMissing(makeMissing),
          m_current(::open("/", m_pending.empty() ? kDirectoryFlags : kPassageFlags))
    {}

    /// The last directory, or nothing, with errno set.
    UniqueFd reach()
    {
        while (m_current && !m_pending.empty()) {
            Component next = std::move(m_pending.back());
            m_pending.pop_back();
            if (next.name == "..")
                goUp();
            else if (!goDown(next))
                return {};
        }
        return std::move(m_current);
    }

private:
    void goUp()
    {
        if (!m_trail.empty()) {
            m_current = std::move(m_trail.back());
            m_trail.pop_back();
        }
    }

    /// Opens the component below the current directory, or takes up the link that stands there.
    /// False when the walk must stop.
    bool goDown(const Component& next)
    {
        const bool isLast = m_pending.empty();
        Reached reached =
            openSubdirectory(m_current.get(), next.name, isLast ? kDirectoryFlags : kPassageFlags,
                             next.mayFollow, next.mayMake ? m_makeMissing : MakeDirectory{});
        if (!reached.link.isNull())
            return follow(reached.link, next.mayMake);
        if (isLast && !reached.dir && errno == EACCES)
            reached = openSubdirectory(m_current.get(), next.name, kPassageFlags, false, {});
        m_trail.push_back(std::move(m_current));
        m_current = std::move(reached.dir);
        return true;
    }

    /// Goes on along the link's target, from `/` when it is absolute.
    bool follow(const QByteArray& link, bool mayMake)
    {
        if (++m_links > kMaxLinks) {
            errno = ELOOP;
            return false;
        }
        pushComponents(m_pending, link, mayMake);
        if (link.startsWith('/')) {
            m_trail.clear();
            m_current = UniqueFd(::open("/", kPassageFlags));
        }
        return true;
    }

    std::vector<Component> m_pending;
    const MakeDirectory& m_makeMissing;
    UniqueFd m_current;
    /// The directories passed on the way, for the ".." of a link's target.
    std::vector<UniqueFd> m_trail;
    int m_links = 0;
};

/// Opens the absolute, clean `dir` from `/`, one component at a time, following only the links
/// that the system itself put there (see isSystemLink()). The first `linkDepth` components may be
/// such links; none below them, the levels below a device's mount point, may. The last directory is
/// opened for reading where the process may read it, so that it can be listed and flushed.
/// `makeMissing` applies to the components from `makeDepth` on.
UniqueFd walk(const QString& dir, qsizetype linkDepth, qsizetype makeDepth,
              const MakeDirectory& makeMissing)
{
    const QByteArray path = dir.toUtf8();
    // Most paths hold no link at all, and then one step reaches what the walk would.
    if (!makeMissing)
        if (std::optional<UniqueFd> direct = openInOneStep(path))
            return std::move(*direct);
    std::vector<Component> pending;
    const QList<QByteArray> names = path.split('/');
    for (qsizetype i = names.size() - 1; i >= 0; --i)
        if (!names.at(i).isEmpty())
            pending.push_back({names.at(i), i <= linkDepth, i >= makeDepth});
    return Walk(std::move(pending), makeMissing).reach();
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
    // A link may stand above a mount point, none below it; the mount point itself is never made.
    if (mountPoint.isEmpty())
        return walk(path, path.size(), 0, makeMissing);
    const qsizetype mountDepth = mountPoint.count('/');
    return walk(path, mountDepth, mountDepth + 1, makeMissing);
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
    if (removeTreeIn(parent, name))
        return true;
    if (errno != ENOTEMPTY && errno != EEXIST)
        return false;
    // Someone keeps adding to a directory there: it is moved out of the way and left to go later.
    const QByteArray aside = setAsideName();
    if (::renameat(parent, name, parent, aside.constData()) != 0)
        return false;
    std::ignore = removeTreeIn(parent, aside.constData());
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
