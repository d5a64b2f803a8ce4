#pragma once

#include "package/export.h"

#include <QByteArray>

#include <cstdio>

#include <sys/types.h>

static_assert(sizeof(off_t) == 8, "compile with -D_FILE_OFFSET_BITS=64");

// Reads the stored and deflated entries of a JAR, DRM-wrapped or not, without unpacking it.
// Paths are file-system bytes, and entry names the bytes that the archive holds.

/// An open archive. JAR_openFile() fills it and JAR_closeFile() ends it.
struct JarInfo {
    FILE* file;
    off_t baseOffset;      ///< where the zip data starts; nonzero when other data precedes it
    off_t directoryOffset; ///< where the central directory starts in the file
};

extern "C" {

/// The length of the file's plain content, or -1 when it cannot be opened.
PLIX_EXPORT int JAR_fileLength(const char* path);

/// Returns 1 with `info` filled, or 0 when the file cannot be opened or is no zip archive.
PLIX_EXPORT int JAR_openFile(const char* path, JarInfo* info);
PLIX_EXPORT void JAR_closeFile(JarInfo* info);

/// The bytes of the first entry with exactly this name (the manifest's in any case), to be released
/// with free(), and their count in `*size`. Null with `*size` untouched when there is no such
/// entry; null with `*size` 0 when it is encrypted, damaged, packed by another method or larger
/// than kMaxEntryBytes (package/limits.h).
PLIX_EXPORT unsigned char* JAR_readEntry(const char* name, JarInfo* info, int* size);

/// Starts a pass over the entry names. There is one such pass at a time in the process.
PLIX_EXPORT void JAR_initializeIterator(JarInfo* info);

/// Returns 0 with the next name that is not a directory's in `*name`, to be released with free();
/// 1 when a name cannot be read; 2 when there is no further header.
PLIX_EXPORT int JAR_getNextEntry(JarInfo* info, char** name);

/// The CRC-32 of zip archives.
PLIX_EXPORT unsigned int JAR_computeCrc32(const unsigned char* data, unsigned int length);

/// The read callback that feeds the DEFLATE decoder from `handle`, a JarInfo's `file`.
PLIX_EXPORT int JAR_readBytes(char* buffer, int count, void* handle);
}

/// What the installer asks of a JAR. Each operation opens the archive anew, and returns -2 when it
/// cannot.
class PLIX_EXPORT J2ME_PLIX_JarReader {
public:
    /// The size of the buffer that getManifest() fills.
    static constexpr int kManifestBufferSize = 10240;

    J2ME_PLIX_JarReader() = default;
    explicit J2ME_PLIX_JarReader(const char* jarPath);

    /// Writes the entry's bytes to a file. Returns 0, also when the entry is missing, unreadable or
    /// larger than an icon may be (kMaxIconBytes) and nothing is written, or -2 when the file
    /// cannot be written.
    int writeEntryToFile(const char* entryName, const char* outPath) const;

    /// Copies the manifest, without a terminator, into the caller's zeroed buffer and returns 0.
    /// One that is missing, unreadable or leaves no room for a terminator is not copied.
    int getManifest(char* buffer) const;

    /// Checks the format of every ".class" entry. Returns 0; 907 for a malformed class or one
    /// larger than kMaxClassBytes; -1 when a class or the central directory cannot be read.
    int verifyJar() const;

private:
    QByteArray m_jarPath;
};
