#include "platform/drm/file_access.h"

#include "platform/drm/container.h"

#include <cerrno>
#include <cstring>
#include <tuple>

#include <fcntl.h>
#include <unistd.h>

// Opening does all the work: what it returns already reads as the content.

int mopen(const char* path, int flags)
{
    if ((flags & ~(O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW)) != O_RDONLY) {
        errno = EINVAL;
        return -1;
    }
    // by path: the platform's reader opens the file that its caller names, to read it only
    uqx::UniqueFd file(::open(path, flags | O_CLOEXEC));
    return file ? uqx::drm::unwrap(std::move(file)).release() : -1;
}

FILE* mfopen(const char* path, const char* mode)
{
    uqx::UniqueFd content(mopen(path, std::strpbrk(mode, "wa+") ? O_RDWR : O_RDONLY));
    FILE* file = content ? ::fdopen(content.get(), "r") : nullptr;
    if (file)
        std::ignore = content.release();
    return file;
}

size_t mfread(void* buffer, size_t size, size_t count, FILE* file)
{
    return std::fread(buffer, size, count, file);
}

int mfseek(FILE* file, off_t offset, int whence)
{
    return ::fseeko(file, offset, whence);
}

off_t mftell(FILE* file)
{
    return ::ftello(file);
}

int mgetc(FILE* file)
{
    return std::getc(file);
}

int mungetc(int character, FILE* file)
{
    return std::ungetc(character, file);
}

int mfclose(FILE* file)
{
    return std::fclose(file);
}

ssize_t mread(int fd, void* buffer, size_t size)
{
    return ::read(fd, buffer, size);
}

off_t mlseek(int fd, off_t offset, int whence)
{
    return ::lseek(fd, offset, whence);
}

int mclose(int fd)
{
    return ::close(fd);
}

int mfstat(int /*version*/, int fd, struct stat* status)
{
    return ::fstat(fd, status);
}
