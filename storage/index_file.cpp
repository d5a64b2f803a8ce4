#include "storage/index_file.h"

#include "package/byte_text.h"
#include "package/status.h"
#include "platform/base/file_lock.h"
#include "storage/device_layout.h"
#include "storage/file_io.h"

#include <QByteArrayList>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <ctime>
#include <mutex>
#include <tuple>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace plix {

namespace {

constexpr qsizetype kSeparatorSize = sizeof kIndexSeparator - 1;

QByteArray indexLinePrefix(int id)
{
    return bytesOf(idText(id)) + kIndexSeparator;
}

QByteArray lineOf(const IndexEntry& entry)
{
    const QByteArrayList fields = {bytesOf(idText(entry.id)),   entry.name.toUtf8(),
                                   entry.vendor.toUtf8(),       bytesOf(entry.version),
                                   fileSystemBytes(entry.home), bytesOf(entry.skipvaneId)};
    return fields.join(kIndexSeparator);
}

IndexEntry entryOf(int id, QByteArrayView line)
{
    return {.id = id,
            .name = QString::fromUtf8(indexField(line, IndexField::Name)),
            .vendor = QString::fromUtf8(indexField(line, IndexField::Vendor)),
            .version = byteText(indexField(line, IndexField::Version)),
            .home = pathFromBytes(indexField(line, IndexField::Home)),
            .skipvaneId = byteText(indexField(line, IndexField::SkipvaneId))};
}

std::optional<IndexEntry> entryIn(const QByteArray& index, int id)
{
    const QByteArray prefix = indexLinePrefix(id);
    for (const QByteArrayView line : Lines(index)) {
        if (line.startsWith(prefix))
            return entryOf(id, line);
    }
    return std::nullopt;
}

/// The index with `replacement`, which may be empty, where the identifier's first line stands or
/// else at the end, and without any further line of that identifier.
QByteArray withLineReplaced(const QByteArray& index, int id, QByteArray replacement)
{
    const QByteArray prefix = indexLinePrefix(id);
    QByteArray result;
    result.reserve(index.size() + replacement.size() + 1);
    for (const QByteArrayView line : Lines(index)) {
        if (line.startsWith(prefix))
            result.append(std::exchange(replacement, {}));
        else
            result.append(line).append('\n');
    }
    return result.append(replacement);
}

/// What tells one content of a file from another: a writer that renames gives a new inode, and
/// one that writes in place a new change time, which nobody can set.
struct FileVersion {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    timespec changed;

    explicit FileVersion(const struct stat& status)
        : device(status.st_dev), inode(status.st_ino), size(status.st_size),
          modified(status.st_mtim), changed(status.st_ctim)
    {}

    bool operator==(const FileVersion& other) const
    {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return device == other.device && inode == other.inode && size == other.size &&
               same(modified, other.modified) && same(changed, other.changed);
    }
};

/// A change within this much of a reading could share its change time, where a file system keeps
/// time coarsely (FAT: two seconds), and go unseen.
constexpr time_t kSettledSeconds = 3;

/// An index, and where the first line of each number begins in it.
struct NumberedIndex {
    QString path;
    std::optional<FileVersion> version;
    QByteArray bytes;
    QHash<int, qsizetype> firstLines;

    explicit NumberedIndex(QString indexPath, QByteArray content)
        : path(std::move(indexPath)), bytes(std::move(content))
    {
        // Lines shares the bytes, so that its lines point into them.
        for (const QByteArrayView line : Lines(bytes)) {
            const std::optional<int> number = leadingNumber(line);
            if (number && !firstLines.contains(*number))
                firstLines.insert(*number, line.data() - bytes.constData());
        }
    }

    [[nodiscard]] std::optional<QByteArray> lineOf(int id) const
    {
        const auto start = firstLines.constFind(id);
        if (start == firstLines.cend())
            return std::nullopt;
        const QByteArrayView rest = QByteArrayView(bytes).sliced(*start);
        const qsizetype end = rest.indexOf('\n');
        return (end < 0 ? rest : rest.first(end)).toByteArray();
    }
};

/// The last index that was parsed, kept only once it had settled.
std::optional<NumberedIndex>& lastNumberedIndex()
{
    static std::optional<NumberedIndex> index;
    return index;
}

std::mutex& lastNumberedIndexGuard()
{
    static std::mutex guard;
    return guard;
}

std::optional<FileVersion> versionOf(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= kMaxFileSize
               ? std::optional(FileVersion(status))
               : std::nullopt;
}

} // namespace

std::optional<int> leadingNumber(QByteArrayView line)
{
    bool ok = false;
    const int number = line.first(std::min<qsizetype>(line.size(), kIdDigits)).toInt(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

std::optional<QByteArray> lineNumbered(const QString& indexPath, int id)
{
    const uqx::UniqueFd file = openRegularFile(indexPath, Links::Refuse);
    const std::optional<FileVersion> version = file ? versionOf(file.get()) : std::nullopt;
    if (!version)
        return std::nullopt;

    const std::scoped_lock guard(lastNumberedIndexGuard());
    std::optional<NumberedIndex>& last = lastNumberedIndex();
    if (last && last->path == indexPath && last->version == version)
        return last->lineOf(id);

    const std::optional<QByteArray> bytes = readUpTo(file.get(), version->size);
    if (!bytes)
        return std::nullopt;
    NumberedIndex index(indexPath, *bytes);
    const std::optional<QByteArray> line = index.lineOf(id);
    const bool isSettled = version->changed.tv_sec + kSettledSeconds < ::time(nullptr);
    if (isSettled && versionOf(file.get()) == version) {
        index.version = version;
        last = std::move(index);
    }
    return line;
}

QByteArrayView indexField(QByteArrayView line, IndexField field)
{
    for (int skipped = 0; skipped < static_cast<int>(field); ++skipped) {
        const qsizetype separator = line.indexOf(kIndexSeparator);
        if (separator < 0)
            return {};
        line = line.sliced(separator + kSeparatorSize);
    }
    const qsizetype end = line.indexOf(kIndexSeparator);
    return end < 0 ? line : line.first(end);
}

bool fitsIndexLine(const IndexEntry& entry)
{
    const QByteArray line = lineOf(entry);
    return line == onOneLine(line) && !line.contains('\0') && entryOf(entry.id, line) == entry;
}

std::optional<QList<IndexEntry>> readIndex(const QString& indexPath)
{
    const auto index = readIndexFile(indexPath);
    if (!index)
        return std::nullopt;

    QList<IndexEntry> entries;
    QSet<int> seen;
    for (const QByteArrayView line : Lines(*index)) {
        const auto id = parseId(byteText(indexField(line, IndexField::Id)));
        if (id && !seen.contains(*id) && line.startsWith(indexLinePrefix(*id))) {
            seen.insert(*id);
            entries.append(entryOf(*id, line));
        }
    }
    return entries;
}

QSet<int> idsNamedIn(const QByteArray& index)
{
    QSet<int> ids;
    for (const QByteArrayView line : Lines(index)) {
        if (const auto id =
                parseId(byteText(line.first(std::min<qsizetype>(line.size(), kIdDigits)))))
            ids.insert(*id);
    }
    return ids;
}

std::optional<IndexEntry> findIndexEntry(const QString& indexPath, int id)
{
    const auto index = readFile(indexPath, Links::Refuse);
    return index ? entryIn(*index, id) : std::nullopt;
}

bool isUnlisted(const QString& indexPath, int id)
{
    const auto index = readIndexFile(indexPath);
    return index && !entryIn(*index, id);
}

int lookUpSuite(int id, IndexEntry& entry)
{
    entry = {};
    const QString indexPath = indexPathOf(deviceOf(id));
    if (indexPath.isEmpty())
        return Status::NotFound;
    const auto index = readFile(indexPath, Links::Refuse);
    if (!index)
        return Status::IoError;
    entry = entryIn(*index, id).value_or(IndexEntry());
    return Status::Ok;
}

namespace {

/// Writes a device's index or last-identifier file in one step, under the lock that every writer of
/// the two takes: what is staged beside them is a cut-off writer's. A new one belongs to the
/// phone's own user, as those that the first boot makes do: the factory suites are installed under
/// that user, who could not replace a file of root's in the sticky folder of the records.
bool writeRecord(const QString& path, QByteArrayView bytes)
{
    const bool isNew = isMissing(path) || isForeign(path);
    uqx::removeStagedCopies(path);
    const Replaced written = uqx::replaceFileWith(path, bytes, [isNew](int fd) {
        if (isNew && ::geteuid() == 0)
            std::ignore = ::fchown(fd, uqx::kPhoneUser, kJavaRuntimeGroup);
        return true;
    });
    return written == Replaced::Yes;
}

} // namespace

bool putIndexEntry(const QString& indexPath, const IndexEntry& entry)
{
    const uqx::FileLock lock(indexPath);
    const auto index =
        lock.isHeld() && fitsIndexLine(entry) ? readForRewrite(indexPath) : std::nullopt;
    if (!index)
        return false;
    const QByteArray changed = withLineReplaced(*index, entry.id, lineOf(entry) + '\n');
    return changed.size() <= kMaxFileSize && writeRecord(indexPath, changed);
}

bool dropIndexEntry(const QString& indexPath, int id)
{
    const uqx::FileLock lock(indexPath);
    const auto index = lock.isHeld() ? readFile(indexPath, Links::Refuse) : std::nullopt;
    if (!index)
        return false;
    const QByteArray changed = withLineReplaced(*index, id, {});
    return changed == *index || writeRecord(indexPath, changed);
}

std::optional<QByteArray> readIndexFile(const QString& indexPath)
{
    return readForRewrite(indexPath);
}

QString indexBeside(const QString& lastIdPath)
{
    const qsizetype nameStart = lastIdPath.lastIndexOf('/') + 1;
    const QString name = lastIdPath.sliced(nameStart);
    if (!name.startsWith(kLastIdName))
        return lastIdPath;
    return lastIdPath.first(nameStart) + kIndexName + name.sliced(qsizetype(qstrlen(kLastIdName)));
}

bool writeLastId(const QString& lastIdPath, int id)
{
    const uqx::FileLock lock(indexBeside(lastIdPath));
    return lock.isHeld() && writeRecord(lastIdPath, bytesOf(idText(id)));
}

int readIdFile(const QString& path)
{
    const std::optional<uqx::UniqueFd> record = openRecord(path);
    const std::optional<QByteArray> start = !record   ? std::nullopt
                                            : *record ? readUpTo(record->get(), kIdDigits)
                                                      : QByteArray();
    if (!start)
        return Status::IoError;
    if (start->isEmpty())
        return Status::Failed;
    const Lines lines(*start);
    return parseId(byteText(*lines.begin())).value_or(Status::IoError);
}

} // namespace plix
