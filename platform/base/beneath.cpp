#include "platform/base/beneath.h"

#include "platform/base/phone_path.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <tuple>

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

UniqueFd openSubdirectory(int parent, const QByteArray& name, int flags,
                          const MakeDirectory& makeMissing)
{
    UniqueFd child(::openat(parent, name.constData(), flags));
    if (child || errno != ENOENT || !makeMissing)
        return child;
    // Someone else may have made it meanwhile; whatever is there now is opened the same way.
    std::ignore = makeMissing(parent, name.constData());
    return UniqueFd(::openat(parent, name.constData(), flags));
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

UniqueFd openIn(int parent, const char* name, int flags, mode_t mode)
{
    return UniqueFd(
        ::openat(parent, name, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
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
