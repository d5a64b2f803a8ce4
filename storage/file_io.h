#pragma once

#include "platform/base/beneath.h"
#include "platform/base/shared_folder.h"
#include "platform/base/unique_fd.h"
#include "platform/base/whole_file.h"

#include <QByteArray>
#include <QString>

#include <cstring>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>

/// Whole-file reading and writing. The files may lie on a memory card that someone has prepared, so
/// nothing here opens a FIFO or a device, reads without bound or writes through a link. Whatever
/// writes, removes, or refuses links reaches a path below a device from the device's mount point
/// without crossing a link at any level (see platform/base/beneath.h). A QString path is decoded
/// text; a `const char*` path is the file system's bytes.
namespace plix {

using uqx::Replaced;
using uqx::replaceFile;
using uqx::writeAll;

using uqx::kJavaRuntimeGroup;
using uqx::kJavaRuntimeUser;

/// Well above the largest index that a device's identifier range can fill with real suites.
inline constexpr qsizetype kMaxFileSize = qsizetype{16} * 1024 * 1024;

/// Whether a link at the path itself is followed. Refuse it for a file whose content is going to be
/// written back, or the link would copy any file of the phone onto the card.
enum class Links { Follow, Refuse };

/// The directory that holds the path, reached from the device's mount point without a link
/// (see beneath.h), and the path's last component; trailing slashes are overlooked. Nothing when
/// there is no such component or the directory cannot be opened, and errno tells why: ENOENT when
/// something on the way is missing.
std::optional<uqx::Parent> parentOf(QString path);

/// Opens a regular file for reading; anything else gives no descriptor, and so does a link at any
/// level below a device when links are refused.
uqx::UniqueFd openRegularFile(const QString& path, Links links = Links::Follow);
uqx::UniqueFd openRegularFile(const char* path, Links links = Links::Follow);

/// Opens a regular file for reading and writing; anything else, a link too, gives no descriptor.
uqx::UniqueFd openForUpdate(const QString& path);

/// Opens a regular file for writing, creating it when missing, and leaves its bytes.
uqx::UniqueFd openForWriting(const char* path);

/// Creates or empties a regular file for writing.
uqx::UniqueFd createFile(const char* path);

/// The next `count` bytes, fewer only at the end of the file; nothing when reading fails.
std::optional<QByteArray> readUpTo(int fd, qsizetype count);

/// The bytes of a regular file; nothing when it is missing, unreadable or longer than `limit`.
std::optional<QByteArray> readFile(const QString& path, Links links = Links::Follow,
                                   qsizetype limit = kMaxFileSize);

/// Opens a record that root may believe, for reading: a regular file, not reached through a link.
/// A missing one, and whatever another user put into a folder that everyone may write, give no
/// descriptor; nothing when it cannot be opened.
std::optional<uqx::UniqueFd> openRecord(const QString& path);

/// Like readFile(), for a file about to be extended: a missing one is empty, a link is refused, and
/// one that another user put into a folder that everyone may write is empty too, to be replaced.
std::optional<QByteArray> readForRewrite(const QString& path);

/// The first line of a regular file, not reached through a link, cut to `maxLength` bytes; nothing
/// when no byte can be read.
std::optional<QByteArray> readFirstLine(const QString& path, qsizetype maxLength);

/// Adds the line and a line feed to the file, which is created when missing. True once the file
/// holds the line, also when its directory could not be flushed after; false, with the old content
/// intact, when that fails.
[[nodiscard]] bool appendLine(const QString& path, QByteArrayView line);

/// What the system knows about the path, or about a link itself when links are refused; then a
/// path below a device whose directory is reached only through a link gives nothing.
std::optional<struct stat> statusOf(const QString& path, Links links = Links::Follow);

/// Whether the entry at the path was put into a folder that everyone may write by someone other
/// than the phone's own users (see platform/base/shared_folder.h). Such an entry is a record of
/// nobody whom root may believe.
[[nodiscard]] bool isForeign(const QString& path);

/// Gives the folder the sticky bit when it is ours and everyone may write it (see
/// platform/base/shared_folder.h).
void makeStickyIfShared(const QString& dir);

/// Whether it is certain that nothing, not even a link, exists at the path or on its way.
[[nodiscard]] bool isMissing(const QString& path);

/// Whether something exists at the path and is not an empty file.
[[nodiscard]] bool hasContent(const QString& path);

/// Whether the path leads to a file of that kind, directly or through a link.
[[nodiscard]] bool isRegularFile(const QString& path);
[[nodiscard]] bool isDirectory(const QString& path);

/// Whether the path is a directory itself, and no link to one.
[[nodiscard]] bool isRealDirectory(const QString& path);

/// Whether the path is a symbolic link, wherever that leads.
[[nodiscard]] bool isLink(const QString& path);

/// Whether the two descriptors stand for the same file or directory.
[[nodiscard]] bool isSameFile(int a, int b);

/// Has everything on the directory's file system written to its medium.
[[nodiscard]] bool flushFileSystem(const QString& directory);

/// Gives the entry at `from` the path `to`, both directories reached as parentOf() reaches them,
/// unless something is at `to` already. False, with both left as they were, when it cannot.
[[nodiscard]] bool renameWithoutReplacing(const QString& from, const QString& to);

/// The names in the open directory, sorted, without "." and "..". Nothing when it cannot be read.
std::optional<std::vector<QByteArray>> entryNamesIn(int dir);

/// Removes a file or a link. True when it is gone afterwards, also when there was none.
bool removeFile(const QString& path);

/// Whether the open file may be trusted as one of our records in a folder that everyone may write:
/// a regular file of root's or of the process's real user that nobody else may write and that has
/// no other name. Anything else there may have been put there to make root act on it.
[[nodiscard]] bool isOwnRecord(int fd);

/// The first `maxLength` bytes of such a record, not reached through a link; nothing when it is
/// missing or someone else's.
std::optional<QByteArray> readOwnRecord(const QString& path, qsizetype maxLength);

/// Replaces the record in one step with one that only its writer may change, whatever the
/// file-creation mask. What someone else put at its name goes first: replaceFile() would hand its
/// owner and mode on. False when the record is not on the medium; it is then gone, unless even its
/// removal failed.
[[nodiscard]] bool replaceOwnRecord(const QString& path, QByteArrayView bytes);

/// Removes a file, a link, or a directory that holds nothing but the lock files of the files that
/// were in it. True when it is gone afterwards, also when there was none.
bool removeEntry(const QString& path);

/// The lines of a text, without their line feeds; the last one need not have any. Indexes and lists
/// are read line by line at each transaction, so each step is one search for a line feed.
///
///     for (const QByteArrayView line : Lines(bytes))
class Lines {
public:
    class Iterator {
    public:
        Iterator(const char* at, const char* end) : m_at(at), m_end(end), m_lineEnd(lineEnd()) {}
        QByteArrayView operator*() const { return {m_at, m_lineEnd}; }
        Iterator& operator++()
        {
            m_at = m_lineEnd == m_end ? m_end : m_lineEnd + 1;
            m_lineEnd = lineEnd();
            return *this;
        }
        bool operator==(std::default_sentinel_t) const { return m_at == m_end; }

    private:
        const char* lineEnd() const
        {
            const void* feed = m_at == m_end ? nullptr : std::memchr(m_at, '\n', m_end - m_at);
            return feed ? static_cast<const char*>(feed) : m_end;
        }

        const char* m_at;
        const char* m_end;
        const char* m_lineEnd;
    };

    explicit Lines(QByteArray text) : m_text(std::move(text)) {}
    [[nodiscard]] Iterator begin() const
    {
        return {m_text.constData(), m_text.constData() + m_text.size()};
    }
    [[nodiscard]] std::default_sentinel_t end() const { return {}; }

private:
    QByteArray m_text;
};

/// The value with each line break turned into a blank, so that it cannot add a line to a file.
QByteArray onOneLine(QByteArray value);

/// The value as one line of printable text: each control character, line breaks and NUL
/// included, turned into a blank. For what a line-per-entry list hands on to other programs.
QByteArray asPrintableLine(QByteArray value);

} // namespace plix
