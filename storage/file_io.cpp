#include "storage/file_io.h"

#include "package/byte_text.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace plix {

namespace {

// Without O_NONBLOCK, opening a FIFO waits for its other end.
uqx::UniqueFd openFile(const char* path, int flags)
{
    return uqx::UniqueFd(::open(path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, DEFFILEMODE));
}

uqx::UniqueFd ifRegular(uqx::UniqueFd file)
{
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    return file;
}

bool hasType(const QString& path, mode_t type, Links links)
{
    const auto status = statusOf(path, links);
    return status && (status->st_mode & S_IFMT) == type;
}

qsizetype firstLineLength(QByteArrayView text)
{
    const qsizetype end = text.indexOf('\n');
    return end < 0 ? text.size() : end;
}

} // namespace

uqx::UniqueFd openRegularFile(const QString& path, Links links)
{
    return openRegularFile(fileSystemBytes(path).constData(), links);
}

uqx::UniqueFd openRegularFile(const char* path, Links links)
{
    return ifRegular(openFile(path, O_RDONLY | (links == Links::Refuse ? O_NOFOLLOW : 0)));
}

uqx::UniqueFd openForUpdate(const QString& path)
{
    return ifRegular(openFile(fileSystemBytes(path).constData(), O_RDWR | O_NOFOLLOW));
}

uqx::UniqueFd createFile(const char* path)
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

bool flushFileSystem(const QString& directory)
{
    const uqx::UniqueFd handle(
        ::open(fileSystemBytes(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return handle && ::syncfs(handle.get()) == 0;
}

bool removeFile(const QString& path)
{
    return ::unlink(fileSystemBytes(path).constData()) == 0 || isMissing(path);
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
