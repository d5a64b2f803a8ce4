#pragma once

#include "platform/base/export.h"

#include <cstdio>

#include <sys/stat.h>
#include <sys/types.h>

static_assert(sizeof(off_t) == 8 && sizeof(time_t) == 8,
              "compile with -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64");

/// Read-only file access that sees a protected file as its content and an ordinary file unchanged.
/// Each call behaves like its namesake without the leading "m"; offsets and sizes are those of the
/// content. Opening fails with EINVAL for a mode that writes, and with EBADMSG for a damaged
/// container. Handles are real streams, fit for fileno(), ferror() and feof().
extern "C" {

UQX_EXPORT FILE* mfopen(const char* path, const char* mode);
UQX_EXPORT size_t mfread(void* buffer, size_t size, size_t count, FILE* file);
UQX_EXPORT int mfseek(FILE* file, off_t offset, int whence);
UQX_EXPORT off_t mftell(FILE* file);
UQX_EXPORT int mgetc(FILE* file);
UQX_EXPORT int mungetc(int character, FILE* file);
UQX_EXPORT int mfclose(FILE* file);

UQX_EXPORT int mopen(const char* path, int flags);
UQX_EXPORT ssize_t mread(int fd, void* buffer, size_t size);
UQX_EXPORT off_t mlseek(int fd, off_t offset, int whence);
UQX_EXPORT int mclose(int fd);

/// `version` names the layout of `struct stat`; there is only one, 3.
UQX_EXPORT int mfstat(int version, int fd, struct stat* status);
}
