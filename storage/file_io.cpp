#include "storage/file_io.h"

#include "package/byte_text.h"
#include "platform/base/beneath.h"
#include "platform/base/directory_listing.h"
#include "platform/base/shared_folder.h"
#include "platform/base/whole_file.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace plix {

namespace {

constexpr int kWriteFlags = O_WRONLY | O_CREAT;

bool isRegular(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

uqx::UniqueFd ifRegular(uqx::UniqueFd file)
{
    return file && isRegular(file.get()) ? std::move(file) : uqx::UniqueFd();
}

/// Whether nothing but a regular file, or nothing at all, is at the name. Opening a device may
/// already do something, so its type is asked first.
bool mayOpen(int dir, const char* name)
{
    struct stat status {};
    return ::fstatat(dir, name, &status, AT_SYMLINK_NOFOLLOW) == 0 ? S_ISREG(status.st_mode)
                                                                   : errno == ENOENT;
}

/// Whether a file to be created at the name must be a new one: in a folder that everyone may write,
/// another user may create the name before we do, or have put something there already.
bool needsNewFile(int dir, const char* name)
{
    struct stat folder {};
    struct stat entry {};
    if (::fstat(dir, &folder) != 0 || !uqx::isSharedFolder(folder))
        return false;
    return ::fstatat(dir, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 ? uqx::isForeignIn(folder, entry)
                                                                  : errno == ENOENT;
}

/// Opens a regular file, or creates one, in the directory that holds the path, never through a
/// link anywhere below a device (see beneath.h).
uqx::UniqueFd openBeneath(QByteArrayView path, int flags)
{
    const std::optional<uqx::Parent> parent = uqx::openParentOfBytes(path);
    if (!parent)
        return {};
    const int dir = parent->dir.get();
    const char* name = parent->name.constData();
    if ((flags & O_CREAT) && needsNewFile(dir, name))
        return ifRegular(uqx::createNewIn(dir, name, flags, DEFFILEMODE));
    if (!mayOpen(dir, name))
        return {};
    if (flags != O_RDONLY)
        return ifRegular(uqx::openIn(dir, name, flags, DEFFILEMODE));
    return ifRegular(uqx::openSteadily([&] { return uqx::openIn(dir, name, flags); }));
}

/// The path with its "." and ".." components taken away by their names alone, as the walk takes
/// no "..": a ".." then never climbs out of a link.
QByteArray withoutDotComponents(QByteArrayView path)
{
    if (!path.contains("/.") && !path.startsWith('.'))
        return path.toByteArray();
    // The working directory's own path holds no link.
    const QByteArray absolute =
        path.startsWith('/') ? path.toByteArray()
                             : QFile::encodeName(QDir::currentPath()) + '/' + path.toByteArray();
    QByteArrayList kept;
    for (const QByteArray& name : absolute.split('/')) {
        if (name == "..") {
            if (!kept.isEmpty() && !kept.constLast().isEmpty())
                kept.removeLast();
        } else if (name != ".") {
            kept.append(name);
        }
    }
    const QByteArray joined = kept.join('/');
    return joined.isEmpty() ? "/" : joined;
}

/// After a step on a path has failed: whether only because the path, or a directory on its way,
/// does not exist.
bool wasMissing()
{
    return errno == ENOENT;
}

bool hasType(const QString& path, mode_t type, Links links)
{
    const auto status = statusOf(path, links);
    return status && (status->st_mode & S_IFMT) == type;
}

qsizetype firstLineLength(QByteArrayView text)
{
    // Indexes and lists are read line by line at each transaction: this takes the shortest way.
    const void* end = text.isEmpty() ? nullptr : std::memchr(text.data(), '\n', text.size());
    return end ? static_cast<const char*>(end) - text.data() : text.size();
}

} // namespace

std::optional<uqx::Parent> parentOf(QString path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const QString name = path.sliced(path.lastIndexOf('/') + 1);
    if (name.isEmpty() || name == "." || name == "..") {
        errno = path.isEmpty() ? ENOENT : EINVAL;
        return std::nullopt;
    }
    return uqx::openParent(path);
}

uqx::UniqueFd openRegularFile(const QString& path, Links links)
{
    return openRegularFile(fileSystemBytes(path).constData(), links);
}

uqx::UniqueFd openRegularFile(const char* path, Links links)
{
    if (links == Links::Refuse)
        return openBeneath(path, O_RDONLY);
    // Only a link at the file itself is followed; its directory is reached by the walk.
    const std::optional<uqx::Parent> parent = uqx::openParentOfBytes(withoutDotComponents(path));
    struct stat status {};
    if (!parent || ::fstatat(parent->dir.get(), parent->name.constData(), &status, 0) != 0 ||
        !S_ISREG(status.st_mode))
        return {};
    // Without O_NONBLOCK, opening a FIFO put there meanwhile waits for its other end.
    return ifRegular(uqx::openSteadily([&] {
        return uqx::UniqueFd(::openat(parent->dir.get(), parent->name.constData(),
                                      O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    }));
}

uqx::UniqueFd openForUpdate(const QString& path)
{
    return openBeneath(fileSystemBytes(path), O_RDWR);
}

uqx::UniqueFd openForWriting(const char* path)
{
    return openBeneath(path, kWriteFlags);
}

uqx::UniqueFd createFile(const char* path)
{
    uqx::UniqueFd file = openForWriting(path);
    return file && ::ftruncate(file.get(), 0) == 0 ? std::move(file) : uqx::UniqueFd();
}

std::optional<QByteArray> readUpTo(int fd, qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < count) {
        const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<size_t>(count - filled));
        if (got == 0)
            break;
        if (got > 0)
            filled += got;
        else if (errno != EINTR)
            return std::nullopt;
    }
    bytes.truncate(filled);
    return bytes;
}

std::optional<QByteArray> readFile(const QString& path, Links links, qsizetype limit)
{
    const uqx::UniqueFd file = openRegularFile(path, links);
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || status.st_size > limit)
        return std::nullopt;
    return readUpTo(file.get(), static_cast<qsizetype>(status.st_size));
}

std::optional<uqx::UniqueFd> openRecord(const QString& path)
{
    const std::optional<uqx::Parent> parent = parentOf(path);
    if (!parent)
        return wasMissing() ? std::optional(uqx::UniqueFd()) : std::nullopt;
    const int dir = parent->dir.get();
    const char* name = parent->name.constData();
    struct stat folder {};
    struct stat found {};
    if (::fstat(dir, &folder) != 0)
        return std::nullopt;
    // One look at what was opened: another user may put an entry at a missing name, or swap one of
    // theirs, at any moment, so each of theirs counts as none whatever it is.
    uqx::UniqueFd file =
        mayOpen(dir, name)
            ? ifRegular(uqx::openSteadily([&] { return uqx::openIn(dir, name, O_RDONLY); }))
            : uqx::UniqueFd();
    if (!file) {
        const bool isNone = ::fstatat(dir, name, &found, AT_SYMLINK_NOFOLLOW) == 0
                                ? uqx::isForeignIn(folder, found)
                                : wasMissing();
        return isNone ? std::optional(uqx::UniqueFd()) : std::nullopt;
    }
    if (::fstat(file.get(), &found) != 0)
        return std::nullopt;
    return uqx::isForeignIn(folder, found) ? uqx::UniqueFd() : std::move(file);
}

std::optional<QByteArray> readForRewrite(const QString& path)
{
    const std::optional<uqx::UniqueFd> record = openRecord(path);
    struct stat status {};
    if (!record ||
        (*record && (::fstat(record->get(), &status) != 0 || status.st_size > kMaxFileSize)))
        return std::nullopt;
    return *record ? readUpTo(record->get(), static_cast<qsizetype>(status.st_size)) : QByteArray();
}

std::optional<QByteArray> readFirstLine(const QString& path, qsizetype maxLength)
{
    const uqx::UniqueFd file = openRegularFile(path, Links::Refuse);
    const auto start = file ? readUpTo(file.get(), maxLength) : std::nullopt;
    if (!start || start->isEmpty())
        return std::nullopt;
    return start->first(firstLineLength(*start));
}

bool appendLine(const QString& path, QByteArrayView line)
{
    std::optional<QByteArray> content = readForRewrite(path);
    if (!content)
        return false;
    if (!content->isEmpty() && !content->endsWith('\n'))
        content->append('\n');
    content->append(line).append('\n');
    return content->size() <= kMaxFileSize && replaceFile(path, *content) != Replaced::No;
}

std::optional<struct stat> statusOf(const QString& path, Links links)
{
    struct stat status {};
    if (links == Links::Follow)
        return ::stat(fileSystemBytes(path).constData(), &status) == 0 ? std::optional(status)
                                                                       : std::nullopt;
    const std::optional<uqx::Parent> parent = parentOf(path);
    if (!parent ||
        ::fstatat(parent->dir.get(), parent->name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return status;
}

bool isForeign(const QString& path)
{
    const std::optional<uqx::Parent> parent = parentOf(path);
    struct stat folder {};
    struct stat entry {};
    return parent && ::fstat(parent->dir.get(), &folder) == 0 &&
           ::fstatat(parent->dir.get(), parent->name.constData(), &entry, AT_SYMLINK_NOFOLLOW) ==
               0 &&
           uqx::isForeignIn(folder, entry);
}

void makeStickyIfShared(const QString& dir)
{
    if (const uqx::UniqueFd directory = uqx::openDirectory(dir))
        uqx::makeStickyIfShared(directory.get());
}

bool isMissing(const QString& path)
{
    return !statusOf(path, Links::Refuse) && wasMissing();
}

bool hasContent(const QString& path)
{
    const auto status = statusOf(path);
    return status && (status->st_size > 0 || !S_ISREG(status->st_mode));
}

bool isRegularFile(const QString& path)
{
    return hasType(path, S_IFREG, Links::Follow);
}

bool isDirectory(const QString& path)
{
    return hasType(path, S_IFDIR, Links::Follow);
}

bool isRealDirectory(const QString& path)
{
    return hasType(path, S_IFDIR, Links::Refuse);
}

bool isLink(const QString& path)
{
    return hasType(path, S_IFLNK, Links::Refuse);
}

bool isSameFile(int a, int b)
{
    struct stat first {};
    struct stat second {};
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool flushFileSystem(const QString& directory)
{
    const uqx::UniqueFd handle = uqx::openDirectory(directory);
    return handle && ::syncfs(handle.get()) == 0;
}

bool renameWithoutReplacing(const QString& from, const QString& to)
{
    const std::optional<uqx::Parent> source = parentOf(from);
    const std::optional<uqx::Parent> target = source ? parentOf(to) : std::nullopt;
    if (!target)
        return false;
    const auto renameTo = [&](unsigned int flags) {
        return ::renameat2(source->dir.get(), source->name.constData(), target->dir.get(),
                           target->name.constData(), flags) == 0;
    };
    if (renameTo(RENAME_NOREPLACE))
        return true;
    // Not every kernel and file system can check and rename in one step.
    struct stat found {};
    return (errno == EINVAL || errno == ENOSYS) &&
           ::fstatat(target->dir.get(), target->name.constData(), &found, AT_SYMLINK_NOFOLLOW) !=
               0 &&
           errno == ENOENT && renameTo(0);
}

bool removeFile(const QString& path)
{
    const std::optional<uqx::Parent> parent = parentOf(path);
    if (!parent)
        return wasMissing();
    return ::unlinkat(parent->dir.get(), parent->name.constData(), 0) == 0 || wasMissing();
}

bool isOwnRecord(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
           uqx::isRecordOwner(status.st_uid) && status.st_nlink == 1 &&
           (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<QByteArray> readOwnRecord(const QString& path, qsizetype maxLength)
{
    const uqx::UniqueFd file = openRegularFile(path, Links::Refuse);
    if (!file || !isOwnRecord(file.get()))
        return std::nullopt;
    return readUpTo(file.get(), maxLength);
}

bool replaceOwnRecord(const QString& path, QByteArrayView bytes)
{
    // A record's mode: its reader ignores one that others may write.
    constexpr mode_t kRecordMode = 0644;
    // What someone else put there may be a directory, which would otherwise keep the name.
    const auto isOwnOrGone = [&] {
        const uqx::UniqueFd file = openRegularFile(path, Links::Refuse);
        if (file && isOwnRecord(file.get()))
            return true;
        const std::optional<uqx::Parent> parent = parentOf(path);
        return parent ? uqx::removeIn(parent->dir.get(), parent->name.constData()) : wasMissing();
    };
    const auto closeToOthers = [&] {
        const uqx::UniqueFd file = openRegularFile(path, Links::Refuse);
        return file && ::fchmod(file.get(), kRecordMode) == 0;
    };
    if (!isOwnOrGone())
        return false;
    const Replaced written = replaceFile(path, bytes);
    if (written == Replaced::Yes && closeToOthers())
        return true;
    // A record that a power cut may take away, or that others may change, tells nothing.
    if (written != Replaced::No)
        removeFile(path);
    return false;
}

bool removeEntry(const QString& path)
{
    const std::optional<uqx::Parent> parent = parentOf(path);
    if (!parent)
        return wasMissing();
    const int dir = parent->dir.get();
    const char* name = parent->name.constData();
    if (::unlinkat(dir, name, 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR)
        return false;
    const uqx::UniqueFd inner = uqx::openIn(dir, name, O_RDONLY | O_DIRECTORY);
    QDir listing(inner ? QString("/proc/self/fd/%1").arg(inner.get()) : QString());
    for (const QString& lock : listing.entryList({".*.lock"}, QDir::Files | QDir::Hidden))
        ::unlinkat(inner.get(), fileSystemBytes(lock).constData(), 0);
    return ::unlinkat(dir, name, AT_REMOVEDIR) == 0;
}

QByteArray onOneLine(QByteArray value)
{
    return value.replace('\n', ' ').replace('\r', ' ');
}

QByteArray asPrintableLine(QByteArray value)
{
    constexpr char kDelete = 0x7f;
    for (char& byte : value) {
        if (static_cast<unsigned char>(byte) < ' ' || byte == kDelete)
            byte = ' ';
    }
    return value;
}

std::optional<std::vector<QByteArray>> entryNamesIn(int dir)
{
    const uqx::DirectoryListing stream = uqx::listingOf(dir);
    if (!stream)
        return std::nullopt;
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

} // namespace plix
