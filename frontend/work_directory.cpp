#include "frontend/work_directory.h"

#include "package/byte_text.h"
#include "package/status.h"
#include "platform/base/beneath.h"
#include "platform/base/phone_path.h"
#include "platform/base/shared_folder.h"
#include "platform/base/unique_fd.h"
#include "storage/file_io.h"
#include "storage/file_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <limits>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plix {
namespace {

constexpr int kMaxAttempts = 100;

constexpr mode_t kParentMode = 01777; // like /tmp: anyone adds entries, only their owners move them
constexpr mode_t kReleasedMode = 0755;

/// Whether no other user can rename or replace what this process puts into the open directory.
bool isTrusted(int directory)
{
    struct stat status {};
    return ::fstat(directory, &status) == 0 && S_ISDIR(status.st_mode) &&
           (status.st_mode & S_ISVTX) != 0 && uqx::isOwnFolderOwner(status.st_uid);
}

/// Opens the parent of the work directories, if need be by taking it from whoever made it first.
/// The walk reaches it without a link, and removes another user's link or folder at its name.
uqx::UniqueFd openTrustedParent(const QString& parent)
{
    uqx::UniqueFd directory = uqx::openDirectory(parent);
    if (directory && isTrusted(directory.get()))
        return directory;
    if (J2ME_PLIX_EnsureDir(parent) != Status::Ok || !(directory = uqx::openDirectory(parent)))
        return {};
    std::ignore = ::fchown(directory.get(), ::geteuid(), ::getegid());
    ::fchmod(directory.get(), kParentMode);
    return isTrusted(directory.get()) ? std::move(directory) : uqx::UniqueFd();
}

QString parentDirectory()
{
    return QFileInfo(uqx::phonePath("/tmp/.plixtmp")).absoluteFilePath();
}

bool isWorkDirectoryName(const QString& name)
{
    static const QRegularExpression pattern("^ran[0-9]+$");
    return pattern.match(name).hasMatch();
}

/// Whether the open directory is this user's. Another user's directories are theirs to remove.
bool isOurs(int directory)
{
    struct stat status {};
    return ::fstat(directory, &status) == 0 && status.st_uid == ::geteuid();
}

bool isRemoved(int directory)
{
    struct stat status {};
    return ::fstat(directory, &status) != 0 || status.st_nlink == 0;
}

/// Locks one of our directories for as long as the descriptor is open, unless another holds it,
/// and returns the descriptor. An unlocked directory is one whose maker has ended, since the
/// kernel lets go of a lock when its holder dies, however that happens.
uqx::UniqueFd lockDirectory(int parent, const QByteArray& name)
{
    uqx::UniqueFd directory = uqx::openIn(parent, name.constData(), O_RDONLY | O_DIRECTORY);
    // Its last holder may have removed it before letting go.
    if (!directory || !isOurs(directory.get()) ||
        ::flock(directory.get(), LOCK_EX | LOCK_NB) != 0 || isRemoved(directory.get()))
        return {};
    return directory;
}

/// Removes the work directories that this user's programs made and left behind when they ended,
/// killed or cut off by a power loss in the middle of their work or before their callers removed
/// what they had been handed. The directories of programs that still run stay.
void sweepLeftovers(int parent)
{
    const QStringList names = QDir(QString("/proc/self/fd/%1").arg(parent))
                                  .entryList(QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!isWorkDirectoryName(name))
            continue;
        // Held while the directory goes, so that nobody takes it up meanwhile.
        const QByteArray entry = fileSystemBytes(name);
        if (const uqx::UniqueFd leftover = lockDirectory(parent, entry))
            std::ignore = uqx::removeIn(parent, entry.constData());
    }
}

/// Holds, for as long as this process lives or the directory exists, the lock of a work directory
/// whose removal is left to the caller: a sweep of another program must not take it.
void holdUntilRemoved(uqx::UniqueFd directory)
{
    static std::mutex guard;
    static std::vector<uqx::UniqueFd> held;
    const std::scoped_lock lock(guard);
    std::erase_if(held, [](const uqx::UniqueFd& kept) { return isRemoved(kept.get()); });
    held.push_back(std::move(directory));
}

/// Copies a file, unless it holds more than `maxSize` bytes: its size was checked by name, and it
/// may have been swapped or grown since, also while it is read.
bool copyAtMost(const QString& original, const QString& copy, qint64 maxSize)
{
    constexpr qsizetype kChunkSize = qsizetype{64} * 1024;
    const uqx::UniqueFd source = openRegularFile(original);
    struct stat status {};
    if (!source || ::fstat(source.get(), &status) != 0 || status.st_size > maxSize)
        return false;
    uqx::UniqueFd target = createFile(fileSystemBytes(copy).constData());
    qint64 copied = 0;
    while (const auto chunk = target ? readUpTo(source.get(), kChunkSize) : std::nullopt) {
        if (chunk->isEmpty())
            return target.close();
        copied += chunk->size();
        if (copied > maxSize || !writeAll(target.get(), *chunk))
            break;
    }
    return false;
}

} // namespace

WorkDirectory::WorkDirectory()
{
    const QString parentPath = parentDirectory();
    const uqx::UniqueFd parent = openTrustedParent(parentPath);
    if (!parent)
        return;
    sweepLeftovers(parent.get());

    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const int number = QRandomGenerator::system()->bounded(std::numeric_limits<int>::max());
        const QString name = "ran" + QString::number(number);
        if (::mkdirat(parent.get(), fileSystemBytes(name).constData(), S_IRWXU) != 0) {
            if (errno != EEXIST)
                return;
            continue;
        }
        // Until it is locked, a sweep may take the new directory for a leftover.
        if ((m_lock = lockDirectory(parent.get(), fileSystemBytes(name)))) {
            m_path = parentPath + '/' + name;
            return;
        }
    }
}

WorkDirectory::~WorkDirectory()
{
    if (*this)
        J2ME_PLIX_RmRf(m_path);
}

QString WorkDirectory::release()
{
    ::fchmod(m_lock.get(), kReleasedMode);
    holdUntilRemoved(std::move(m_lock));
    return std::exchange(m_path, {});
}

PrivateCopy::PrivateCopy(const QString& original, const QString& name, qint64 maxSize)
    : m_path(m_directory.filePath(name)),
      m_isComplete(m_directory && copyAtMost(original, m_path, maxSize))
{}

} // namespace plix
