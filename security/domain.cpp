/*
 * Turns policy files into a chain of protection domains and writes single domains back in the
 * internal format. The reading constructors leave their outcome in the status. Text is cut into
 * records by readDomain(), and the mode then sends each to parse(), which takes the permissions
 * from the type, or to load(), which takes the stored levels. After parse(), initiate() replaces
 * the name from the file, except for a trusted type without a root.
 */
#include "security/domain.h"

#include "security/domain_manager.h"
#include "storage/file_io.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QScopeGuard>

#include <charconv>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <utility>

using namespace plix;

namespace {

constexpr char kEndOfLine = J2ME_SEC_String::CR;

/// The lines of a record of the internal policy.
enum InternalLine { NameLine, TypeLine, StatusLine, LevelsLine, RootLine };

template <typename T>
std::unique_ptr<T> copyOf(const std::unique_ptr<T>& original)
{
    if (!original)
        return nullptr;
    return std::make_unique<T>(*original);
}

/// Gives `out` a copy, and Ok; when there is no original, leaves `out` and gives `missing`.
template <typename T>
int handOut(const std::unique_ptr<T>& original, std::unique_ptr<T>& out, int missing)
{
    if (!original)
        return missing;
    out = copyOf(original);
    return J2ME_SEC_Domain::Ok;
}

/// The next line with its line feed, however long; empty at the end of the file.
QByteArray readLine(FILE* file)
{
    char* buffer = nullptr;
    std::size_t capacity = 0;
    // Captures the variable, not its value: getline() sets the pointer, may move the buffer as it
    // grows, and can allocate even when it fails.
    const auto release = qScopeGuard([&buffer] { std::free(buffer); });
    const ssize_t length = ::getline(&buffer, &capacity, file);
    return length > 0 ? QByteArray(buffer, length) : QByteArray();
}

/// The lines before the first empty one.
QByteArrayList linesOf(J2ME_SEC_String& record)
{
    QByteArrayList lines;
    std::unique_ptr<J2ME_SEC_String> line;
    while (!record.end()) {
        record.getln(line);
        if (line->length == 0)
            break;
        lines << line->view().toByteArray();
    }
    return lines;
}

std::optional<QByteArray> valueAfter(QByteArrayView label, const QByteArray& line)
{
    if (!line.startsWith(label))
        return std::nullopt;
    return line.sliced(label.size());
}

/// The decimal number with which the text starts, or -1.
int leadingNumber(const QByteArray& text)
{
    const QByteArray digits = text.trimmed();
    int number = -1;
    // Without a leading number, or with one too large for an int, from_chars() leaves the -1 in
    // place; "3 abc" gives 3.
    std::from_chars(digits.begin(), digits.end(), number);
    return number;
}

std::unique_ptr<J2ME_SEC_DomainRootCert> rootFromText(const QByteArray& base64)
{
    return std::make_unique<J2ME_SEC_DomainRootCert>(
        base64.constData(), static_cast<int>(base64.size()), J2ME_SEC_Base64String::CIPHER);
}

// The parameter is a copy because translate() works in place; save() passes the domain's own root,
// which must stay as it is.
QByteArray base64Of(J2ME_SEC_Base64String bytes)
{
    if (bytes.mode == J2ME_SEC_Base64String::PLAIN)
        bytes.translate();
    return bytes.view().toByteArray();
}

QByteArray storedRecordOf(const J2ME_SEC_Permission& permission)
{
    char levels[2 * J2ME_SEC_Permission::numPermission];
    permission.getPerm(levels);
    permission.getDefault(levels + J2ME_SEC_Permission::numPermission);
    return base64Of({levels, sizeof levels, J2ME_SEC_Base64String::PLAIN});
}

} // namespace

J2ME_SEC_Domain::J2ME_SEC_Domain(int type, J2ME_SEC_DomainRootCert* root)
    : rootCert(root), permission(std::make_unique<J2ME_SEC_Permission>(type)), m_type(type)
{
    if (!DomainType::isKnown(type))
        status = UnknownType;
    // The result is dropped: without a root the status stays Ok, and certStatus stays
    // RootNotExamined.
    initiate();
}

J2ME_SEC_Domain::J2ME_SEC_Domain(const char* path, int mode)
{
    uqx::UniqueFd records = path ? plix::openRegularFile(path) : uqx::UniqueFd();
    // The descriptor keeps its owner until fdopen() has succeeded, since a failed fdopen() does
    // not close it.
    const std::unique_ptr<FILE, int (*)(FILE*)> file(
        records ? ::fdopen(records.get(), "re") : nullptr, std::fclose);
    if (file)
        std::ignore = records.release(); // the stream closes it
    status = file ? readRecords(file.get(), mode) : Failed;
}

J2ME_SEC_Domain::J2ME_SEC_Domain(J2ME_SEC_String& record, int mode)
{
    status = readRecord(record, mode);
}

// The status is not copied either; the copy starts with Ok.
J2ME_SEC_Domain::J2ME_SEC_Domain(const J2ME_SEC_Domain& other)
    : caName(copyOf(other.caName)), rootCert(copyOf(other.rootCert)),
      permission(copyOf(other.permission)), certStatus(other.certStatus), m_type(other.m_type)
{}

J2ME_SEC_Domain::~J2ME_SEC_Domain()
{
    // One by one, so that the length of the list does not bear on the stack.
    while (next)
        next = std::exchange(next->next, nullptr);
}

int J2ME_SEC_Domain::initiate()
{
    if (m_type == DomainType::Untrusted) {
        rootCert.reset();
        certStatus = RootValid;
        return getName(caName);
    }
    // Returns before touching caName, so a name that parse() took from the file stands.
    if (!rootCert)
        return NoRoot;

    const bool validNow = rootCert->isValid(/*ignoreDates=*/0) == J2ME_SEC_Certificate::Ok;
    certStatus = validNow ? RootValid : RootNotValid;
    caName = std::make_unique<J2ME_SEC_String>(rootCert->subjectText());
    return Ok;
}

int J2ME_SEC_Domain::readRecords(FILE* file, int mode)
{
    std::unique_ptr<J2ME_SEC_String> record;
    if (readDomain(file, record) != Ok)
        return ReadFailed;
    if (const int result = readRecord(*record, mode); result != Ok)
        return result;

    // An empty record here means the end of the file, whereas an empty first record has already
    // failed above as malformed. Each new domain is linked before its status is checked, so after
    // a bad record the list still holds the good ones and the bad one at its end.
    for (J2ME_SEC_Domain* last = this; readDomain(file, record) == Ok; last = last->next.get()) {
        if (record->length == 0)
            return Ok;
        last->next = std::make_unique<J2ME_SEC_Domain>(*record, mode);
        if (last->next->status != Ok)
            return last->next->status;
    }
    return ReadFailed;
}

int J2ME_SEC_Domain::readRecord(J2ME_SEC_String& record, int mode)
{
    if (mode == InternalPolicy)
        return load(record);
    if (mode == DevicePolicy) {
        // Only Failed counts. A record without a root line gives NoRoot, and the domain still ends
        // with status Ok.
        if (parse(record) == Failed)
            return MalformedPolicy;
        initiate();
    }
    return Ok;
}

int J2ME_SEC_Domain::readDomain(FILE* file, std::unique_ptr<J2ME_SEC_String>& record)
{
    QByteArray text;
    bool intact = true;
    for (QByteArray line; !(line = readLine(file)).isEmpty();) {
        const bool opensRecord = line.startsWith(domain);
        if (opensRecord && !text.isEmpty()) {
            // Steps back over the line just read, so that the next call starts with it: after
            // "domain: B" and its line feed, 10 bytes. The file must therefore be seekable.
            intact = ::fseeko(file, -line.size(), SEEK_CUR) == 0;
            break;
        }
        if (opensRecord || !text.isEmpty())
            text += line;
    }
    record = std::make_unique<J2ME_SEC_String>(text);
    // An empty line from readLine() can mean a read error as well as the end of the file; ferror()
    // tells them apart.
    return intact && !std::ferror(file) ? Ok : ReadFailed;
}

int J2ME_SEC_Domain::parse(J2ME_SEC_String& record)
{
    const QByteArrayList lines = linesOf(record);
    // value() gives an empty text for a line that is not there, so a short record fails the check
    // below instead of being read out of range.
    const auto name = valueAfter(domain, lines.value(0));
    const int number = leadingNumber(valueAfter(type, lines.value(1)).value_or(""));
    if (!name || !DomainType::isKnown(number))
        return Failed;

    caName = std::make_unique<J2ME_SEC_String>(*name);
    m_type = number;
    permission = std::make_unique<J2ME_SEC_Permission>(m_type);
    // A known type can only have come from the second line, so there are at least two lines to
    // skip.
    for (const QByteArray& line : lines.sliced(2)) {
        // Matters for text that readDomain() did not cut: the root of a following domain must not
        // be taken for this one's.
        if (line.startsWith(domain))
            break;
        if (const auto base64 = valueAfter(rootcert, line)) {
            rootCert = rootFromText(*base64);
            return Ok;
        }
    }
    return NoRoot;
}

int J2ME_SEC_Domain::load(J2ME_SEC_String& record)
{
    const QByteArrayList lines = linesOf(record);
    const auto name = valueAfter(domain, lines.value(NameLine));
    const int number = leadingNumber(lines.value(TypeLine));
    J2ME_SEC_String storedLevels(lines.value(LevelsLine));
    const J2ME_SEC_Permission levels(storedLevels, J2ME_SEC_Permission::StoredRecord);
    if (!name || !DomainType::isKnown(number) || levels.status != J2ME_SEC_Permission::Ok)
        return Failed;

    caName = std::make_unique<J2ME_SEC_String>(*name);
    m_type = number;
    // Plain indexing relies on the check above: accepted levels come from the line after this one,
    // so this line exists.
    certStatus = leadingNumber(lines[StatusLine]);
    permission = std::make_unique<J2ME_SEC_Permission>(levels);
    // A trusted domain without a root line still loads; the gap shows later as NoRoot. The root is
    // not validated again, and the stored status stands.
    if (m_type != DomainType::Untrusted && lines.size() > RootLine)
        rootCert = rootFromText(lines[RootLine]);
    return Ok;
}

int J2ME_SEC_Domain::save(FILE* file) const
{
    const bool needsRoot = m_type != DomainType::Untrusted;
    // Checked before anything is written, so a domain without its root leaves no partial record in
    // the file.
    if (needsRoot && !rootCert)
        return NoRoot;
    if (!caName || !permission)
        return Failed;

    QByteArrayList lines = {QByteArray(domain).append(caName->view()), QByteArray::number(m_type),
                            QByteArray::number(certStatus), storedRecordOf(*permission)};
    if (needsRoot)
        lines << base64Of(*rootCert);
    // join() sets line ends only between lines. The first one added ends the last line; the second
    // makes the empty line at which linesOf() stops.
    const QByteArray text = lines.join(kEndOfLine) + kEndOfLine + kEndOfLine;
    // Ok means that the stream took the whole text. An error in a later flush shows only when the
    // caller closes the stream.
    return std::fwrite(text.constData(), text.size(), 1, file) == 1 ? Ok : Failed;
}

int J2ME_SEC_Domain::getCA(std::unique_ptr<J2ME_SEC_String>& out) const
{
    return handOut(caName, out, NoName);
}

int J2ME_SEC_Domain::getName(std::unique_ptr<J2ME_SEC_String>& out) const
{
    // Has to come first, since the type is the index into the table of names.
    if (!DomainType::isKnown(m_type))
        return UnknownType;
    out = std::make_unique<J2ME_SEC_String>(J2ME_SEC_DomainManager::domainNames[m_type]);
    return Ok;
}

int J2ME_SEC_Domain::getRootCert(std::unique_ptr<J2ME_SEC_DomainRootCert>& out) const
{
    return handOut(rootCert, out, NoRoot);
}

int J2ME_SEC_Domain::getPermission(std::unique_ptr<J2ME_SEC_Permission>& out) const
{
    // Missing permissions also give Ok, unlike a missing name or root, so the caller has to look
    // at `out` itself.
    return handOut(permission, out, Ok);
}
