#include "storage/index_file.h"

#include "package/byte_text.h"
#include "package/status.h"
#include "platform/base/file_lock.h"
#include "storage/device_layout.h"
#include "storage/file_io.h"

#include <QByteArrayList>
#include <QSet>

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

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

/// Where the first separator in the line begins; -1 when it has none. Each line of an index is
/// split at each transaction, so this goes from bar to bar.
qsizetype separatorIn(QByteArrayView line)
{
    static_assert(kSeparatorSize == 2 && kIndexSeparator[0] == '|' && kIndexSeparator[1] == '|');
    for (qsizetype from = 0; from + 1 < line.size();) {
        const void* bar = std::memchr(line.data() + from, '|', line.size() - from - 1);
        if (!bar)
            break;
        const qsizetype at = static_cast<const char*>(bar) - line.data();
        if (line[at + 1] == '|')
            return at;
        from = at + 1;
    }
    return -1;
}

constexpr int kFieldCount = static_cast<int>(IndexField::SkipvaneId) + 1;

/// The fields of the line, as indexField() gives each, in one pass.
std::array<QByteArrayView, kFieldCount> fieldsOf(QByteArrayView line)
{
    std::array<QByteArrayView, kFieldCount> fields;
    for (QByteArrayView& field : fields) {
        const qsizetype end = separatorIn(line);
        field = end < 0 ? line : line.first(end);
        if (end < 0)
            break;
        line = line.sliced(end + kSeparatorSize);
    }
    return fields;
}

IndexEntry entryOf(int id, QByteArrayView line)
{
    const auto fields = fieldsOf(line);
    const auto field = [&fields](IndexField which) { return fields[static_cast<int>(which)]; };
    return {.id = id,
            .name = QString::fromUtf8(field(IndexField::Name)),
            .vendor = QString::fromUtf8(field(IndexField::Vendor)),
            .version = byteText(field(IndexField::Version)),
            .home = pathFromBytes(field(IndexField::Home)),
            .skipvaneId = byteText(field(IndexField::SkipvaneId))};
}

/// The number that five digits stand for; nothing when they are anything else. An index is read
/// line by line for each transaction, so this makes no text.
std::optional<int> numberOfDigits(QByteArrayView digits)
{
    if (digits.size() != kIdDigits)
        return std::nullopt;
    int number = 0;
    for (const char digit : digits) {
        // char has no sign on some targets, so the byte is taken as what it is.
        const unsigned value = static_cast<unsigned char>(digit) - unsigned{'0'};
        if (value > 9)
            return std::nullopt;
        number = number * 10 + static_cast<int>(value);
    }
    return number;
}

std::optional<int> ofDevice(int id)
{
    return deviceOf(id) != AM_Global::NoDevice ? std::optional(id) : std::nullopt;
}

/// The identifier that an identifier's digits stand for, if they are all digits and it is of a
/// device.
std::optional<int> idOfDigits(QByteArrayView digits)
{
    const std::optional<int> number = numberOfDigits(digits);
    return number ? ofDevice(*number) : std::nullopt;
}

/// The identifier of a line that begins as the line of that identifier does: its five digits and
/// a separator.
std::optional<int> idOfLine(QByteArrayView line)
{
    static_assert(kSeparatorSize == 2);
    const bool hasSeparator = line.size() >= kIdDigits + kSeparatorSize &&
                              line[kIdDigits] == kIndexSeparator[0] &&
                              line[kIdDigits + 1] == kIndexSeparator[1];
    if (!hasSeparator)
        return std::nullopt;
    return idOfDigits(line.first(kIdDigits));
}

/// The first line of the identifier, if it has one.
std::optional<QByteArrayView> firstLineOf(const QByteArray& index, int id)
{
    const QByteArray prefix = indexLinePrefix(id);
    const auto isOfId = [&prefix](QByteArrayView line) {
        return line.size() >= prefix.size() &&
               std::memcmp(line.data(), prefix.data(), static_cast<size_t>(prefix.size())) == 0;
    };
    for (const QByteArrayView line : Lines(index)) {
        if (isOfId(line))
            return line;
    }
    return std::nullopt;
}

std::optional<IndexEntry> entryIn(const QByteArray& index, int id)
{
    const auto line = firstLineOf(index, id);
    return line ? std::optional(entryOf(id, *line)) : std::nullopt;
}

/// The index with `replacement`, which may be empty, where the identifier's first line stands or
/// else at the end, and without any further line of that identifier.
QByteArray withLineReplaced(const QByteArray& index, int id, QByteArray replacement)
{
    const QByteArray prefix = indexLinePrefix(id);
    QByteArray result;
    result.reserve(index.size() + replacement.size() + 1);
    // A new suite's line goes to the end of hundreds of others, which stay as they are.
    if (!firstLineOf(index, id)) {
        result.append(index);
        if (!result.isEmpty() && !result.endsWith('\n'))
            result.append('\n');
        return result.append(replacement);
    }
    for (const QByteArrayView line : Lines(index)) {
        if (line.startsWith(prefix))
            result.append(std::exchange(replacement, {}));
        else
            result.append(line).append('\n');
    }
    return result.append(replacement);
}

/// The bytes of an open index; nothing when it is no regular file of modest size.
std::optional<QByteArray> wholeIndex(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaxFileSize)
        return std::nullopt;
    return readUpTo(fd, static_cast<qsizetype>(status.st_size));
}

/// The bytes of an index that root may believe; nothing when it is missing or another user's, or
/// cannot be read as a regular file of modest size.
std::optional<QByteArray> believedIndex(const QString& indexPath)
{
    const std::optional<uqx::UniqueFd> index = openRecord(indexPath);
    return index && *index ? wholeIndex(index->get()) : std::nullopt;
}

} // namespace

QByteArrayView indexField(QByteArrayView line, IndexField field)
{
    for (int skipped = 0; skipped < static_cast<int>(field); ++skipped) {
        const qsizetype separator = separatorIn(line);
        if (separator < 0)
            return {};
        line = line.sliced(separator + kSeparatorSize);
    }
    const qsizetype end = separatorIn(line);
    return end < 0 ? line : line.first(end);
}

bool fitsIndexLine(const IndexEntry& entry)
{
    const QByteArray line = lineOf(entry);
    return line == onOneLine(line) && !line.contains('\0') && entryOf(entry.id, line) == entry;
}

namespace {

/// Tells the first line of each identifier from the later ones. Lines are appended as identifiers
/// are handed out, in rising order, so a rising identifier is new without a look-up.
class FirstLines {
public:
    [[nodiscard]] bool isFirstOf(int id)
    {
        if (m_rising.empty() || id > m_rising.back()) {
            m_rising.push_back(id);
            return true;
        }
        if (std::ranges::binary_search(m_rising, id) || m_others.contains(id))
            return false;
        m_others.insert(id);
        return true;
    }

private:
    std::vector<int> m_rising;
    QSet<int> m_others;
};

/// Calls `take` with the first line of each identifier, in file order.
template <typename Take>
void forEachFirstLine(const QByteArray& index, Take take)
{
    FirstLines firstLines;
    for (const QByteArrayView line : Lines(index)) {
        const auto id = idOfLine(line);
        // A later line of the identifier is passed over even when it is the one wanted.
        if (id && firstLines.isFirstOf(*id))
            take(*id, line);
    }
}

/// The entries of readIndex() whose lines `wanted` chooses, of those that begin as a line of their
/// identifier does.
template <typename Wanted>
std::optional<QList<IndexEntry>> entriesIn(const QString& indexPath, Wanted wanted)
{
    const auto index = readIndexFile(indexPath);
    if (!index)
        return std::nullopt;
    QList<IndexEntry> entries;
    forEachFirstLine(*index, [&](int id, QByteArrayView line) {
        if (wanted(line))
            entries.append(entryOf(id, line));
    });
    return entries;
}

/// Whether the name of a line decodes to a given name. Distinct UTF-8 decodes to distinct text, so
/// the lines of other names are told by their bytes alone, unless the name itself holds what
/// decoding makes of damaged bytes, or the field begins with a byte order mark, which decoding
/// drops.
class NameOfLine {
public:
    explicit NameOfLine(const QString& name)
        : m_name(name), m_bytes(name.toUtf8()),
          m_isTold(QString::fromUtf8(m_bytes) == name &&
                   !name.contains(QChar::ReplacementCharacter)),
          m_endsAtSeparator(!m_bytes.contains(kIndexSeparator) && !m_bytes.endsWith('|'))
    {}

    /// Of a line that begins with an identifier's digits and a separator.
    bool operator()(QByteArrayView line) const
    {
        const QByteArrayView rest = line.sliced(kIdDigits + kSeparatorSize);
        if (!m_isTold || beginsWithByteOrderMark(rest))
            return QString::fromUtf8(fieldAtStart(rest)) == m_name;
        if (!m_endsAtSeparator)
            return fieldAtStart(rest) == m_bytes;
        // The field is the name's bytes exactly when they begin the rest and a separator or the
        // end of the line follows them.
        const qsizetype size = m_bytes.size();
        return rest.size() >= size && std::memcmp(rest.data(), m_bytes.data(), size) == 0 &&
               (rest.size() == size ||
                (rest.size() >= size + kSeparatorSize && rest[size] == kIndexSeparator[0] &&
                 rest[size + 1] == kIndexSeparator[1]));
    }

private:
    static QByteArrayView fieldAtStart(QByteArrayView rest)
    {
        const qsizetype end = separatorIn(rest);
        return end < 0 ? rest : rest.first(end);
    }

    static bool beginsWithByteOrderMark(QByteArrayView rest)
    {
        constexpr unsigned char kByteOrderMarkStart = 0xEF;
        return !rest.isEmpty() && static_cast<unsigned char>(rest[0]) == kByteOrderMarkStart;
    }

    QString m_name;
    QByteArray m_bytes;
    bool m_isTold;
    bool m_endsAtSeparator; ///< whether the first separator after the name's bytes ends them
};

} // namespace

std::optional<QList<IndexEntry>> readIndex(const QString& indexPath)
{
    return entriesIn(indexPath, [](QByteArrayView) { return true; });
}

QList<int> indexedIdsIn(const QByteArray& index)
{
    QList<int> ids;
    forEachFirstLine(index, [&ids](int id, QByteArrayView) { ids.append(id); });
    return ids;
}

std::optional<QList<IndexEntry>> readIndexEntriesNamed(const QString& indexPath,
                                                       const QString& name)
{
    // A transaction looks for its suite among all.
    return entriesIn(indexPath, NameOfLine(name));
}

QSet<int> idsNamedIn(const QByteArray& index, int from)
{
    QSet<int> ids;
    for (const QByteArrayView line : Lines(index)) {
        const QByteArrayView start = line.first(std::min<qsizetype>(line.size(), kIdDigits));
        // Nearly every line begins with the digits of an identifier below `from`; anything else is
        // read as a number.
        const std::optional<int> number = numberOfDigits(start);
        if (number && *number < from)
            continue;
        const auto id = number ? ofDevice(*number) : parseId(byteText(start));
        if (id && *id >= from)
            ids.insert(*id);
    }
    return ids;
}

std::optional<IndexEntry> findIndexEntry(const QString& indexPath, int id)
{
    const auto index = believedIndex(indexPath);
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
    const auto index = believedIndex(indexPath);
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
    const Replaced written = uqx::rewriteFile(path, bytes, [isNew](int fd) {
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
    const std::optional<uqx::UniqueFd> record =
        lock.isHeld() ? openRecord(indexPath) : std::nullopt;
    if (!record)
        return false;
    // Another user's index holds no line of ours, and rewritten it would pass for ours.
    if (!*record)
        return !isMissing(indexPath);
    const std::optional<QByteArray> index = wholeIndex(record->get());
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
