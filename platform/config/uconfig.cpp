#include "platform/config/uconfig.h"

#include "platform/base/beneath.h"
#include "platform/base/file_lock.h"
#include "platform/base/whole_file.h"

#include <QList>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace {

struct Escape {
    char plain;
    char letter;
};

constexpr Escape kEscapes[] = {
    {'\\', '\\'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}, {' ', 's'}, // as in desktop entries
    {'=', 'e'},   {'#', 'h'},  {'[', 'b'},                           // our own, for keys
};

/// Whether a byte has an escape, by its value: a menu's list of items is written whole at each
/// change.
constexpr auto kHasEscape = [] {
    std::array<bool, 256> has{};
    for (const Escape& escape : kEscapes)
        has[static_cast<unsigned char>(escape.plain)] = true;
    return has;
}();

constexpr QByteArrayView kByteOrderMark = "\xEF\xBB\xBF";

enum class Role { Key, Other };

bool needsEscape(char byte, bool atEdge, Role role)
{
    switch (byte) {
    case ' ':
        return atEdge;
    case '=':
        return role == Role::Key;
    case '#':
    case '[':
        return role == Role::Key && atEdge;
    default:
        return true;
    }
}

/// Whether the text, as it stands, is the text that escaped() makes of it.
bool isKeptAsItIs(QByteArrayView bytes, Role role)
{
    const auto hasEscape = [](char byte) { return kHasEscape[static_cast<unsigned char>(byte)]; };
    // Most texts hold no byte that has an escape, and the others few: the search goes from one to
    // the next.
    for (const char* byte = std::find_if(bytes.begin(), bytes.end(), hasEscape);
         byte != bytes.end(); byte = std::find_if(byte + 1, bytes.end(), hasEscape)) {
        const bool atEdge = byte == bytes.begin() || byte == bytes.end() - 1;
        if (needsEscape(*byte, atEdge, role))
            return false;
    }
    return true;
}

QByteArray escaped(const QString& text, Role role = Role::Other)
{
    QByteArray bytes = text.toUtf8();
    if (isKeptAsItIs(bytes, role))
        return bytes;
    QByteArray result;
    result.reserve(bytes.size() + 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const Escape* escape = std::ranges::find(kEscapes, bytes[i], &Escape::plain);
        const bool atEdge = i == 0 || i == bytes.size() - 1;
        if (escape != std::end(kEscapes) && needsEscape(bytes[i], atEdge, role))
            result.append('\\').append(escape->letter);
        else
            result.append(bytes[i]);
    }
    return result;
}

/// A backslash that starts no known escape stands for itself.
QString unescaped(QByteArrayView text)
{
    // Most texts hold no escape. The decoder drops one leading byte-order mark, so a text that
    // begins with one gets another that is not the text's own.
    if (!text.contains('\\') && !text.startsWith(kByteOrderMark))
        return QString::fromUtf8(text);
    QByteArray bytes("");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const Escape* escape = std::end(kEscapes);
        if (text[i] == '\\' && i + 1 < text.size())
            escape = std::ranges::find(kEscapes, text[i + 1], &Escape::letter);
        if (escape == std::end(kEscapes)) {
            bytes.append(text[i]);
        } else {
            bytes.append(escape->plain);
            ++i;
        }
    }
    // The decoder drops one leading byte-order mark, so it gets one that is not the text's own.
    return QString::fromUtf8(bytes.prepend(kByteOrderMark));
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

QByteArrayView withoutBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

/// The first `byte` at or after `from`; -1 when there is none.
qsizetype find(QByteArrayView text, char byte, qsizetype from)
{
    const void* found =
        from < text.size() ? std::memchr(text.data() + from, byte, text.size() - from) : nullptr;
    return found ? static_cast<const char*>(found) - text.data() : -1;
}

/// Where the line that holds `at` ends: past its line feed, or at the end of the text.
qsizetype endOfLine(QByteArrayView text, qsizetype at)
{
    const qsizetype lineFeed = find(text, '\n', at);
    return lineFeed < 0 ? text.size() : lineFeed + 1;
}

/// Where the line that holds `at` begins, if nothing but blanks comes before `at` on it.
std::optional<qsizetype> startOfLineBlankUpTo(QByteArrayView text, qsizetype at)
{
    for (; at > 0 && text[at - 1] != '\n'; --at) {
        if (!isBlank(text[at - 1]))
            return std::nullopt;
    }
    return at;
}

/// Takes the first line, with its line feed, off the text.
QByteArrayView takeLine(QByteArrayView& text)
{
    const QByteArrayView line = text.first(endOfLine(text, 0));
    text = text.sliced(line.size());
    return line;
}

/// The header line that starts a group of that escaped name in a written file.
QByteArray headerOf(const QByteArray& name)
{
    return '[' + name + "]\n";
}

/// Printable ASCII but the backslash, by the byte's value: each group's name is looked at.
constexpr auto kIsPlainByte = [] {
    std::array<bool, 256> isPlain{};
    for (int byte = ' '; byte <= '~'; ++byte)
        isPlain[byte] = byte != '\\';
    return isPlain;
}();

/// Whether a name, as read, is what escaped() makes of the text that it stands for: printable
/// ASCII with no escape and no blank at either edge.
bool isPlainName(QByteArrayView name)
{
    const auto isPlain = [](char byte) { return kIsPlainByte[static_cast<unsigned char>(byte)]; };
    return std::ranges::all_of(name, isPlain) && !name.startsWith(' ') && !name.endsWith(' ');
}

/// A group's name as headerOf() writes it, and whether its header line, as read, is the one that
/// headerOf() gives: a plain name with no blank around it.
struct WrittenName {
    QByteArray name;
    bool isAsRead;
};

WrittenName writtenName(QByteArrayView headerLine, QByteArrayView name)
{
    // A plain name is referred to where it stands.
    if (isPlainName(name))
        return {QByteArray::fromRawData(name.data(), name.size()),
                headerLine.size() == name.size() + 3};
    return {escaped(unescaped(name)), false};
}

/// Adds part of the file to a text. The first part is not copied but referred to; the text copies
/// it once it changes.
void takeIn(QByteArray& text, QByteArrayView part)
{
    if (text.isEmpty())
        text = QByteArray::fromRawData(part.data(), part.size());
    else
        text.append(part);
}

/// Joins texts, copying each run of them that lie side by side in memory at once: a file is
/// written whole at each change, and what was not written to is still the one piece it was read as.
class Joined {
public:
    explicit Joined(qsizetype size) { m_text.reserve(size); }

    void add(QByteArrayView part)
    {
        if (m_run.data() + m_run.size() == part.data()) {
            m_run = QByteArrayView(m_run.data(), m_run.size() + part.size());
        } else {
            m_text.append(m_run);
            m_run = part;
        }
    }

    QByteArray take() &&
    {
        m_text.append(m_run);
        return std::move(m_text);
    }

private:
    QByteArray m_text;
    QByteArrayView m_run;
};

/// One "key=value" line, as views into a group's text.
struct Entry {
    QByteArrayView line;
    QByteArrayView key;
    QByteArrayView value;
};

/// Takes lines off the text up to and including the next entry.
std::optional<Entry> takeEntry(QByteArrayView& text)
{
    while (!text.isEmpty()) {
        const QByteArrayView line = takeLine(text);
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArrayView key = withoutBlanks(line.first(equals));
        if (!key.startsWith('#'))
            return Entry{line, key, withoutBlanks(line.sliced(equals + 1))};
    }
    return std::nullopt;
}

std::optional<Entry> findEntry(QByteArrayView lines, const QString& key)
{
    const QByteArray wanted = escaped(key, Role::Key);
    while (const std::optional<Entry> entry = takeEntry(lines)) {
        if (entry->key == wanted)
            return entry;
    }
    return std::nullopt;
}

void replaceLine(QByteArray& lines, const Entry& entry, QByteArrayView replacement)
{
    lines.replace(entry.line.data() - lines.constData(), entry.line.size(), replacement);
}

/// How much of a file is taken in. Each group costs some hundred bytes of memory beside its text.
struct Bounds {
    qsizetype bytes;
    qsizetype groups;
};

/// A file in phone memory may be as large as any file that is loaded.
constexpr Bounds kPhoneBounds = {uqx::kMaxLoadSize, std::numeric_limits<qsizetype>::max()};

/// A memory card holds some hundreds of groups, and a prepared one may hold millions of tiny ones:
/// beyond these bounds its file counts as unreadable.
constexpr Bounds kCardBounds = {qsizetype{2} * 1024 * 1024, 4096};

/// A file's groups are given room at once for one in this many bytes, somewhat less than a suite's
/// group takes, and for no more than a card's file may hold.
constexpr qsizetype kBytesPerGroup = 256;

Bounds boundsOf(const QString& path)
{
    return uqx::isOnMemoryCard(path) ? kCardBounds : kPhoneBounds;
}

} // namespace

UConfig::UConfig(const QString& path, bool readOnly)
    : m_path(path), m_readOnly(readOnly),
      m_lock(readOnly ? nullptr : std::make_unique<uqx::FileLock>(path))
{
    const Bounds bounds = boundsOf(path);
    std::optional<QByteArray> text = uqx::loadFile(path, bounds.bytes);
    // Without the lock, what was read may be out of date before it is written back.
    m_unreadable = !text || (m_lock && !m_lock->isHeld());
    if (!text || text->isEmpty())
        return;
    if (text->startsWith(kByteOrderMark))
        text->remove(0, kByteOrderMark.size());
    if (!text->endsWith('\n'))
        text->append('\n');
    m_text = std::move(*text);
    if (!parse(bounds.groups)) {
        m_unreadable = true;
        m_preamble.clear();
        m_groups.clear();
        m_positions.clear();
    }
}

UConfig::~UConfig() = default;

bool UConfig::parse(qsizetype maxGroups)
{
    // The lines below a header are the group's, and are taken in at once: a database of some
    // hundred suites is read whole at each change. A header is a line whose first byte other than
    // a blank is a bracket, so the search goes from bracket to bracket.
    const QByteArrayView text = m_text;
    const qsizetype expectedGroups = std::min(text.size() / kBytesPerGroup, kCardBounds.groups);
    m_positions.reserve(expectedGroups);
    m_groups.reserve(expectedGroups);
    QByteArray* lines = &m_preamble;
    qsizetype groupStart = 0;
    for (qsizetype bracket = find(text, '[', 0); bracket >= 0;) {
        const std::optional<qsizetype> lineStart = startOfLineBlankUpTo(text, bracket);
        const qsizetype lineEnd = endOfLine(text, bracket);
        const QByteArrayView line =
            lineStart ? text.sliced(*lineStart, lineEnd - *lineStart) : QByteArrayView();
        const QByteArrayView content = withoutBlanks(line);
        if (lineStart && content.endsWith(']')) {
            takeIn(*lines, text.sliced(groupStart, *lineStart - groupStart));
            const WrittenName name = writtenName(line, content.sliced(1).chopped(1));
            lines = &groupOf(name.name, name.isAsRead ? line : QByteArrayView()).lines;
            groupStart = lineEnd;
        }
        if (m_positions.size() > maxGroups)
            return false;
        bracket = find(text, '[', lineEnd);
    }
    takeIn(*lines, text.sliced(groupStart));
    return true;
}

UConfig::Group& UConfig::groupOf(const QByteArray& name, QByteArrayView header)
{
    const qsizetype groupCount = m_positions.size();
    qsizetype& position = m_positions[name];
    if (m_positions.size() == groupCount)
        return m_groups[position];
    position = qsizetype(m_groups.size());
    Group& group = m_groups.emplace_back(Group{.name = name});
    takeIn(group.header, header);
    if (group.header.isEmpty())
        group.header = headerOf(name);
    return group;
}

UConfig::Group& UConfig::groupOf(const QString& name)
{
    return groupOf(escaped(name));
}

const UConfig::Group* UConfig::findGroup(const QString& name) const
{
    const auto found = m_positions.constFind(escaped(name));
    return found == m_positions.cend() ? nullptr : &m_groups[*found];
}

QByteArrayView UConfig::linesOf(const QString& group) const
{
    const Group* found = findGroup(group);
    return found ? QByteArrayView(found->lines) : QByteArrayView();
}

QStringList UConfig::getGroupsKeyList() const
{
    QStringList names;
    names.reserve(m_positions.size());
    for (const Group& group : m_groups) {
        if (!group.cleared)
            names.append(unescaped(group.name));
    }
    return names;
}

QStringList UConfig::getKeyList(const QString& group) const
{
    QByteArrayView rest = linesOf(group);
    QStringList keys;
    while (const std::optional<Entry> entry = takeEntry(rest))
        keys.append(unescaped(entry->key));
    keys.removeDuplicates();
    return keys;
}

QString UConfig::readEntry(const QString& group, const QString& key, const QString& fallback) const
{
    const std::optional<Entry> entry = findEntry(linesOf(group), key);
    return entry ? unescaped(entry->value) : fallback;
}

int UConfig::readNumEntry(const QString& group, const QString& key, int fallback) const
{
    bool isNumber = false;
    const int number = readEntry(group, key).toInt(&isNumber);
    return isNumber ? number : fallback;
}

QStringList UConfig::readListEntry(const QString& group, const QString& key, QChar separator) const
{
    return readEntry(group, key).split(separator, Qt::SkipEmptyParts);
}

bool UConfig::writeEntry(const QString& group, const QString& key, const QString& value)
{
    if (m_readOnly)
        return false;
    const QByteArray line = escaped(key, Role::Key) + '=' + escaped(value) + '\n';
    QByteArray& lines = groupOf(group).lines;
    if (const std::optional<Entry> entry = findEntry(lines, key))
        replaceLine(lines, *entry, line);
    else
        lines.append(line);
    m_changed = true;
    return true;
}

bool UConfig::writeEntry(const QString& group, const QString& key, int value)
{
    return writeEntry(group, key, QString::number(value));
}

bool UConfig::writeEntry(const QString& group, const QString& key, const QStringList& values,
                         QChar separator)
{
    return writeEntry(group, key, values.join(separator));
}

bool UConfig::removeEntry(const QString& group, const QString& key)
{
    if (m_readOnly || !findEntry(linesOf(group), key))
        return false;
    QByteArray& lines = groupOf(group).lines;
    while (const std::optional<Entry> entry = findEntry(lines, key))
        replaceLine(lines, *entry, {});
    m_changed = true;
    return true;
}

bool UConfig::clearGroup(const QString& group)
{
    const auto found = m_readOnly ? m_positions.cend() : m_positions.constFind(escaped(group));
    if (found == m_positions.cend())
        return false;
    m_groups[*found] = Group{.cleared = true};
    m_positions.erase(found);
    m_changed = true;
    return true;
}

bool UConfig::flush()
{
    if (m_unreadable)
        return false;
    if (!m_changed)
        return true;
    qsizetype size = m_preamble.size();
    for (const Group& group : m_groups)
        size += group.header.size() + group.lines.size();
    Joined joined(size);
    joined.add(m_preamble);
    for (const Group& group : m_groups) {
        joined.add(group.header);
        joined.add(group.lines);
    }
    const QByteArray text = std::move(joined).take();
    const Bounds bounds = boundsOf(m_path);
    if (text.size() > bounds.bytes || m_positions.size() > bounds.groups)
        return false;
    // Every writer holds the lock, so what is staged beside the file is a cut-off writer's.
    uqx::removeStagedCopies(m_path);
    m_changed = uqx::rewriteFile(m_path, text) == uqx::Replaced::No;
    return !m_changed;
}
