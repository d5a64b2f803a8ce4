#include "platform/base/whole_file.h"

#include "platform/base/unique_fd.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>

namespace uqx {
namespace {

constexpr mode_t kNewFileMode = 0664;
constexpr off_t kMaxFileSize = 64 * 1024 * 1024;

bool isModestFile(int fd)
{
    struct stat status;
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= kMaxFileSize;
}

mode_t modeFor(const QByteArray& path)
{
    struct stat status;
    return ::stat(path.constData(), &status) == 0 ? status.st_mode & ACCESSPERMS : kNewFileMode;
}

bool writeAll(int fd, QByteArrayView bytes)
{
    QFile file;
    return file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered) &&
           file.write(bytes.data(), bytes.size()) == bytes.size();
}

} // namespace

std::optional<QByteArray> loadFile(const QString& path)
{
    const UniqueFd fd(
        ::open(path.toUtf8().constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return errno == ENOENT ? std::optional(QByteArray()) : std::nullopt;
    QFile file;
    if (!isModestFile(fd.get()) || !file.open(fd.get(), QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    return file.error() == QFile::NoError ? std::optional(bytes) : std::nullopt;
}

// Not QSaveFile: that follows links, and refuses a file of another user in a shared directory.
bool storeFile(const QString& path, QByteArrayView bytes)
{
    const QByteArray target = path.toUtf8();
    QByteArray draft = target.left(target.lastIndexOf('/') + 1) + ".draftXXXXXX";
    UniqueFd file(::mkostemp(draft.data(), O_CLOEXEC));
    if (!file)
        return false;

    ::fchmod(file.get(), modeFor(target)); // a memory card has no modes, and may refuse
    if (writeAll(file.get(), bytes) && ::fsync(file.get()) == 0 && file.close() &&
        std::rename(draft.constData(), target.constData()) == 0)
        return true;
    ::unlink(draft.constData());
    return false;
}

} // namespace uqx
