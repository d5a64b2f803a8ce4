#include "package/drm_file.h"

#include "package/byte_text.h"
#include "platform/base/unique_fd.h"
#include "platform/drm/file_access.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <tuple>

#include <fcntl.h>

using namespace plix;

namespace {

constexpr int kStatVersion = 3;

/// Stores at most `maxSize` bytes, up to and including a newline, and returns their count.
qint64 readUpToNewline(FILE* stream, char* data, qint64 maxSize)
{
    qint64 count = 0;
    for (int c = 0; c != '\n' && count < maxSize && (c = mgetc(stream)) != EOF;)
        data[count++] = char(c);
    return count;
}

} // namespace

FILE* plix::openRegularContent(const char* path)
{
    uqx::UniqueFd content(mopen(path, O_RDONLY | O_NONBLOCK));
    struct stat info = {};
    if (!content || mfstat(kStatVersion, content.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    const int flags = ::fcntl(content.get(), F_GETFL);
    if (flags < 0 || ::fcntl(content.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return nullptr;
    FILE* stream = ::fdopen(content.get(), "r");
    if (stream)
        std::ignore = content.release();
    return stream;
}

char* mfgets(char* buffer, int size, FILE* stream)
{
    const qint64 count = readUpToNewline(stream, buffer, qint64(size) - 1);
    if (count == 0 && size > 1)
        return nullptr;
    buffer[count] = '\0';
    return buffer;
}

// by path: the reader opens the file that its caller names, through the platform, to read it only
J2ME_PLIX_DRMFile::J2ME_PLIX_DRMFile(const QString& name) : QFile(name) {}

J2ME_PLIX_DRMFile::~J2ME_PLIX_DRMFile()
{
    J2ME_PLIX_DRMFile::close();
}

void J2ME_PLIX_DRMFile::init()
{
    m_stream = nullptr;
    m_fd = -1;
    m_pushedBack.clear();
    m_sequential = false;
    m_status = IO_Ok;
}

// QFile never has the file open, so only QIODevice is told about mode and position.
// NOLINTBEGIN(bugprone-parent-virtual-call)

bool J2ME_PLIX_DRMFile::open(OpenMode mode)
{
    if (isOpen() || fileName().isEmpty() || !(mode & IO_ReadOnly))
        return false;

    init();
    if (!openHandle(mode)) {
        m_status = errno == EMFILE ? IO_ResourceError : IO_OpenError;
        return false;
    }

    struct stat info = {};
    m_sequential = !statHandle(info) || !S_ISREG(info.st_mode) ||
                   (info.st_size == 0 && !(mode & IO_Truncate) && hasNextByte());

    // QIODevice must not read ahead, or bytes pushed back would come after those that it holds.
    QIODevice::open(ReadOnly | Unbuffered | (mode & Text));
    if (mode & IO_Append)
        seek(info.st_size);
    return true;
}

void J2ME_PLIX_DRMFile::close()
{
    const bool wasOpen = isOpen();
    QIODevice::close();
    const bool closed = wasOpen && closeHandle();
    init();
    if (!closed)
        m_status = IO_UnspecifiedError;
}

qint64 J2ME_PLIX_DRMFile::size() const
{
    if (!isOpen()) {
        J2ME_PLIX_DRMFile file(fileName());
        // Without waiting for the other end of a FIFO, which has no size anyway.
        return file.open(IO_ReadOnly | IO_Raw | IO_Async | IO_Truncate) ? file.size() : 0;
    }
    struct stat info = {};
    return statHandle(info) ? info.st_size : 0;
}

bool J2ME_PLIX_DRMFile::atEnd() const
{
    if (!m_sequential)
        return !isOpen() || pos() >= size();
    // Only a read can tell, and what it finds is put back.
    return QIODevice::bytesAvailable() == 0 && !const_cast<J2ME_PLIX_DRMFile*>(this)->hasNextByte();
}

bool J2ME_PLIX_DRMFile::seek(qint64 position)
{
    if (!isOpen() || m_sequential)
        return false;
    if (m_stream ? mfseek(m_stream, position, SEEK_SET) != 0 : mlseek(m_fd, position, SEEK_SET) < 0)
        return false;
    m_pushedBack.clear();
    return QIODevice::seek(position);
}

int J2ME_PLIX_DRMFile::readBlock(char* data, unsigned int length)
{
    if (!data || !isOpen())
        return -1;
    return int(std::max<qint64>(read(data, std::min<qint64>(length, INT_MAX)), 0));
}

int J2ME_PLIX_DRMFile::readLine(char* data, unsigned int maxLength)
{
    if (maxLength == 0)
        return 0;
    if (!isOpen())
        return -1;
    *data = '\0';
    return maxLength == 1 ? 0 : int(QIODevice::readLine(data, maxLength));
}

int J2ME_PLIX_DRMFile::getch()
{
    char byte = 0;
    return readBlock(&byte, 1) == 1 ? uchar(byte) : EOF;
}

int J2ME_PLIX_DRMFile::ungetch(int character)
{
    if (!isOpen() || character == EOF || !pushBack(char(character)))
        return EOF;
    if (!m_sequential && pos() > 0)
        QIODevice::seek(pos() - 1);
    return uchar(character);
}

qint64 J2ME_PLIX_DRMFile::readData(char* data, qint64 maxSize)
{
    qint64 pushed = 0;
    for (; pushed < maxSize && !m_pushedBack.isEmpty(); m_pushedBack.chop(1))
        data[pushed++] = m_pushedBack.back();
    if (pushed == maxSize)
        return pushed;

    const qint64 count = readHandle(data + pushed, maxSize - pushed);
    if (pushed > 0)
        return pushed + std::max<qint64>(count, 0);
    if (count <= 0 || (m_stream && std::ferror(m_stream)))
        m_status = IO_ReadError;
    return count;
}

qint64 J2ME_PLIX_DRMFile::readLineData(char* data, qint64 maxSize)
{
    const qint64 count = m_stream ? readUpToNewline(m_stream, data, maxSize)
                                  : QIODevice::readLineData(data, maxSize);
    if (count > 0)
        return count;
    m_status = IO_ReadError;
    return -1;
}

// NOLINTEND(bugprone-parent-virtual-call)

bool J2ME_PLIX_DRMFile::openHandle(OpenMode mode)
{
    const QByteArray path = fileSystemBytes(fileName());
    if (mode & IO_Raw)
        m_fd = mopen(path.constData(), mode & IO_Async ? O_NONBLOCK : 0);
    else
        m_stream = mfopen(path.constData(), "r");
    return m_stream || m_fd >= 0;
}

bool J2ME_PLIX_DRMFile::closeHandle()
{
    return (m_stream ? mfclose(m_stream) : mclose(m_fd)) == 0;
}

bool J2ME_PLIX_DRMFile::statHandle(struct stat& info) const
{
    return mfstat(kStatVersion, m_stream ? fileno(m_stream) : m_fd, &info) == 0;
}

/// Returns 0 at the end and -1 for a failure.
qint64 J2ME_PLIX_DRMFile::readHandle(char* data, qint64 maxSize)
{
    if (!m_stream)
        return mread(m_fd, data, size_t(maxSize));
    const auto count = qint64(mfread(data, 1, size_t(maxSize), m_stream));
    return count == 0 && std::ferror(m_stream) ? -1 : count;
}

bool J2ME_PLIX_DRMFile::pushBack(char byte)
{
    if (m_stream)
        return mungetc(uchar(byte), m_stream) != EOF;
    m_pushedBack.append(byte);
    return true;
}

bool J2ME_PLIX_DRMFile::hasNextByte()
{
    char byte = 0;
    return !m_pushedBack.isEmpty() || (readHandle(&byte, 1) == 1 && pushBack(byte));
}
