#pragma once

#include "package/export.h"

#include <QByteArray>
#include <QFile>

#include <cstdio>

#include <sys/stat.h>

// The modes of J2ME_PLIX_DRMFile::open().
inline constexpr QIODevice::OpenMode IO_ReadOnly = QIODevice::ReadOnly;
inline constexpr QIODevice::OpenMode IO_WriteOnly = QIODevice::WriteOnly;
inline constexpr QIODevice::OpenMode IO_Append = QIODevice::Append;     ///< start at the end
inline constexpr QIODevice::OpenMode IO_Truncate = QIODevice::Truncate; ///< trust a size of 0
inline constexpr QIODevice::OpenMode IO_Raw = QIODevice::Unbuffered;
inline constexpr auto IO_Async = QIODevice::OpenMode::fromInt(0x100); ///< raw and non-blocking

/// The results of J2ME_PLIX_DRMFile::status().
enum IO_Status {
    IO_Ok,
    IO_ReadError,        ///< a read failed or was at the end
    IO_ResourceError,    ///< too many open files
    IO_OpenError,        ///< any other failure to open
    IO_UnspecifiedError, ///< close() failed or had nothing to close
};

/// A read-only file that shows a DRM-wrapped file as its plain content, and any other unchanged.
///
/// Only a regular file has positions. Anything else is sequential, and so is a file that claims to
/// be empty but is not, as those in /proc do.
class PLIX_EXPORT J2ME_PLIX_DRMFile : public QFile {
public:
    J2ME_PLIX_DRMFile() = default;
    explicit J2ME_PLIX_DRMFile(const QString& name);
    ~J2ME_PLIX_DRMFile() override;

    /// Fails unless the mode includes reading; never opens for writing.
    bool open(OpenMode mode) override;
    void close() override;
    void flush() {}

    /// The last failure since the file was opened or closed.
    [[nodiscard]] IO_Status status() const { return m_status; }

    /// The size of the plain content, open or not; 0 when the file cannot be opened.
    [[nodiscard]] qint64 size() const override;
    [[nodiscard]] bool isSequential() const override { return m_sequential; }
    [[nodiscard]] bool atEnd() const override;
    bool seek(qint64 position) override;

    [[nodiscard]] qint64 at() const { return pos(); }
    bool at(int position) { return seek(position); }

    // Each of these returns -1 when the file is not open.

    /// Returns the number of bytes read, which is 0 at the end and after a failure.
    int readBlock(char* data, unsigned int length);

    /// Reads up to and including a newline, and terminates the text within `maxLength` bytes.
    /// Returns its length, or -1 at the end.
    int readLine(char* data, unsigned int maxLength);

    /// Returns the next byte, or -1 at the end.
    int getch();

    /// Pushes a byte back and returns it. The last one pushed is read first.
    int ungetch(int character);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 readLineData(char* data, qint64 maxSize) override;

private:
    void init();
    bool openHandle(OpenMode mode);
    bool closeHandle();
    bool statHandle(struct stat& info) const;
    qint64 readHandle(char* data, qint64 maxSize);
    bool pushBack(char byte);
    bool hasNextByte();

    FILE* m_stream = nullptr; ///< when open and buffered
    int m_fd = -1;            ///< when open and raw
    QByteArray m_pushedBack;  ///< only when raw: a stream keeps its own
    bool m_sequential = false;
    IO_Status m_status = IO_Ok;
};

/// fgets() for a stream from mfopen().
extern "C" PLIX_EXPORT char* mfgets(char* buffer, int size, FILE* stream);

namespace plix {

/// A stream of the file's plain content, as from mfopen(path, "r"), for a regular file alone: a
/// FIFO or a device gives none, and is not waited for. A path may come from a memory card's
/// records, which can name either. Close the stream with mfclose().
FILE* openRegularContent(const char* path);

} // namespace plix
