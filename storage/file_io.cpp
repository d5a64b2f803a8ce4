#include "storage/file_io.h"

#include "package/byte_text.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <tuple>

#include <fcntl.h>
#include <unistd.h>

namespace plix {

namespace {

constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 0777;

constexpr mode_t kSharedDirMode = 0777;
constexpr uid_t kSharedDirOwner = 518;
constexpr gid_t kSharedDirGroup = 233;

// Without O_NONBLOCK, opening a FIFO waits for its other end.
uqx::UniqueFd openFile(const QString& path, int flags)
{
    return uqx::UniqueFd(::open(fileSystemBytes(path).constData(),
                                flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, kNewFileMode));
}

QString newHiddenSibling(const QString& path)
{
    return path.left(path.lastIndexOf('/') + 1) + ".new-" +
           QString::number(QRandomGenerator::system()->generate64(), 16);
}

bool copyOwnerAndMode(int fd, const struct stat& original)
{
    // Only root may give a file away, but its owner may still choose the group.
    if (::fchown(fd, original.st_uid, original.st_gid) != 0)
        std::ignore = ::fchown(fd, static_cast<uid_t>(-1), original.st_gid);

    // A FAT card refuses most changes of mode, and gives all its files the same one anyway.
    const mode_t mode = original.st_mode & kPermissionBits;
    struct stat current {};
    return (::fstat(fd, &current) == 0 && (current.st_mode & kPermissionBits) == mode) ||
           ::fchmod(fd, mode) == 0;
}

bool writeNewFile(const QString& path, QByteArrayView bytes, const struct stat* original)
{
    uqx::UniqueFd file = openFile(path, O_WRONLY | O_CREAT | O_EXCL);
    return file && (!original || copyOwnerAndMode(file.get(), *original)) &&
           writeAll(file.get(), bytes) && ::fsync(file.get()) == 0 && file.close();
}

qsizetype firstLineLength(QByteArrayView text)
{
    const qsizetype end = text.indexOf('\n');
    return end < 0 ? text.size() : end;
}

} // namespace

uqx::UniqueFd openRegularFile(const QString& path, Links links)
{
    uqx::UniqueFd file = openFile(path, O_RDONLY | (links == Links::Refuse ? O_NOFOLLOW : 0));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    return file;
}

uqx::UniqueFd createFile(const QString& path)
{
    return openFile(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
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

bool writeAll(int fd, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const ssize_t written = ::write(fd, bytes.data(), static_cast<size_t>(bytes.size()));
        if (written > 0)
            bytes = bytes.sliced(written);
        else if (written == 0 || errno != EINTR)
            return false;
    }
    return true;
}

std::optional<QByteArray> readFile(const QString& path, Links links, qsizetype limit)
{
    const uqx::UniqueFd file = openRegularFile(path, links);
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || status.st_size > limit)
        return std::nullopt;
    return readUpTo(file.get(), static_cast<qsizetype>(status.st_size));
}

std::optional<QByteArray> readForRewrite(const QString& path)
{
    return isMissing(path) ? QByteArray() : readFile(path, Links::Refuse);
}

std::optional<QByteArray> readFirstLine(const QString& path, qsizetype maxLength)
{
    const uqx::UniqueFd file = openRegularFile(path);
    const auto start = file ? readUpTo(file.get(), maxLength) : std::nullopt;
    if (!start || start->isEmpty())
        return std::nullopt;
    return start->first(firstLineLength(*start));
}

// Not QSaveFile, which follows a link at the path and does not keep the owner.
bool replaceFile(const QString& path, QByteArrayView bytes, const QString& stagingPath)
{
    const auto old = statusOf(path, Links::Refuse);
    const bool isFile = old && S_ISREG(old->st_mode);
    if (old && !isFile && !S_ISLNK(old->st_mode))
        return false;

    if (!stagingPath.isEmpty() && !removeFile(stagingPath))
        return false;
    const QString staged = stagingPath.isEmpty() ? newHiddenSibling(path) : stagingPath;
    if (writeNewFile(staged, bytes, isFile ? &*old : nullptr) &&
        ::rename(fileSystemBytes(staged).constData(), fileSystemBytes(path).constData()) == 0)
        return true;
    removeFile(staged);
    return false;
}

bool appendLine(const QString& path, QByteArrayView line)
{
    std::optional<QByteArray> content = readForRewrite(path);
    if (!content)
        return false;
    if (!content->isEmpty() && !content->endsWith('\n'))
        content->append('\n');
    content->append(line).append('\n');
    return content->size() <= kMaxFileSize && replaceFile(path, *content);
}

std::optional<struct stat> statusOf(const QString& path, Links links)
{
    struct stat status {};
    const QByteArray name = fileSystemBytes(path);
    const int result = links == Links::Follow ? ::stat(name.constData(), &status)
                                              : ::lstat(name.constData(), &status);
    return result == 0 ? std::optional(status) : std::nullopt;
}

bool isMissing(const QString& path)
{
    struct stat status {};
    const QByteArray name = fileSystemBytes(path);
    return ::lstat(name.constData(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool hasContent(const QString& path)
{
    const auto status = statusOf(path);
    return status && (status->st_size > 0 || !S_ISREG(status->st_mode));
}

bool removeFile(const QString& path)
{
    return ::unlink(fileSystemBytes(path).constData()) == 0 || isMissing(path);
}

void shareDirectory(const QString& path)
{
    // Through a descriptor, since anyone may swap an entry of a shared directory for a link.
    if (const uqx::UniqueFd directory = openFile(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW)) {
        ::fchmod(directory.get(), kSharedDirMode);
        std::ignore = ::fchown(directory.get(), kSharedDirOwner, kSharedDirGroup);
    }
}

Lines::Iterator::Iterator(QByteArrayView text) : m_rest(text), m_length(firstLineLength(text)) {}

Lines::Iterator& Lines::Iterator::operator++()
{
    return *this =
               Iterator(m_length < m_rest.size() ? m_rest.sliced(m_length + 1) : QByteArrayView());
}

QByteArray onOneLine(QByteArray value)
{
    return value.replace('\n', ' ').replace('\r', ' ');
}

} // namespace plix
