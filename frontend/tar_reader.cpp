/*
 * Lists the members of a tar archive without unpacking it, and gives nothing at all if any header
 * is damaged or of a kind it does not accept. The file, or the output of gzip, runs in chunks
 * through a TarScanner, which skips contents and gathers headers. An extension header is kept
 * until its text is complete; what it says is stored as overrides, which the next member takes up.
 * The list is handed out only after the closing block of zeros has been seen.
 */
#include "frontend/tar_reader.h"

#include "storage/file_io.h"
#include "storage/process.h"

#include <QFileInfo>

#include <algorithm>
#include <numeric>
#include <string_view>
#include <utility>

#include <tar.h>

namespace plix {
namespace {

// Headers fill one such block, and contents are padded to a multiple of it.
constexpr qsizetype kBlockSize = 512;
constexpr qsizetype kChunkSize = qsizetype{64} * 1024;

// Bounds on the memory that a small, well compressed archive can claim.
constexpr qint64 kMaxExtensionSize = qint64{64} * 1024;
// Counts headers and extension texts, not contents. 32 MiB are 65536 blocks, so at most 65535
// members and the closing block fit.
constexpr qint64 kMaxHeaderBytes = qint64{32} * 1024 * 1024;

struct Field {
    qsizetype offset;
    qsizetype size;
};

constexpr Field kName{0, 100};
constexpr Field kSize{124, 12};
constexpr Field kChecksum{148, 8};
constexpr Field kTypeFlag{156, 1};
constexpr Field kLinkTarget{157, 100};
// Covers the magic and the version after it. In a POSIX header a zero separates the two, so the
// text read is "ustar"; the GNU form has two blanks there instead, which stay part of the text.
constexpr Field kMagic{257, 8};
constexpr Field kNamePrefix{345, 155};

constexpr char kPosixMagic[] = TMAGIC;
constexpr char kGnuMagic[] = "ustar  ";

// Type flags of the headers that describe the next member, or all members.
constexpr char kGnuLongName = 'L';
constexpr char kGnuLongLinkTarget = 'K';
constexpr char kPaxHeader = 'x';
constexpr char kPaxGlobalHeader = 'g';

/// The pax keywords that change neither where a member goes nor where the next one begins.
bool isHarmlessKeyword(const QByteArray& keyword)
{
    // Everything missing here is refused unless overrideWith() takes it. A "size" record, for one,
    // would move the place where the next header begins.
    constexpr std::string_view kHarmless[] = {"atime", "charset",    "comment", "ctime", "gid",
                                              "gname", "hdrcharset", "mtime",   "uid",   "uname"};
    return std::ranges::count(kHarmless, keyword.toStdString()) > 0 ||
           keyword.startsWith("SCHILY.") || keyword.startsWith("LIBARCHIVE.");
}

QByteArray upToFirstZero(const QByteArray& bytes)
{
    // Reading it as a C string cuts at the first zero. A name that fills all 100 bytes of its
    // field has none and comes back whole, ended by QByteArray's own terminator.
    return bytes.constData();
}

/// A number that is nothing but digits: QByteArray alone would take signs and blanks too.
std::optional<qint64> plainNumber(const QByteArray& digits, int base)
{
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok, base);
    const bool plain = std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
    // An empty text passes the digit test but fails the conversion, as do a number that overflows
    // and an 8 in base 8.
    return ok && plain ? std::optional(number) : std::nullopt;
}

// One header block. It must be exactly 512 bytes long, since the fields are cut out at fixed
// offsets, and its values mean something only once isIntact() has held.
class Header {
public:
    explicit Header(QByteArray block) : m_block(std::move(block)) {}

    [[nodiscard]] bool endsArchive() const { return m_block.count('\0') == kBlockSize; }

    /// Without the magic, tar would try to recognise a compressed file in the first header.
    [[nodiscard]] bool isIntact() const
    {
        return (text(kMagic) == kPosixMagic || text(kMagic) == kGnuMagic) &&
               octal(kChecksum) == checksum() && octal(kSize);
    }

    [[nodiscard]] bool isExtension() const
    {
        return typeFlag() == kGnuLongName || typeFlag() == kGnuLongLinkTarget ||
               typeFlag() == kPaxHeader || typeFlag() == kPaxGlobalHeader;
    }

    [[nodiscard]] qint64 paddedSize() const
    {
        // Rounds up to whole blocks: 0 stays 0, 1 and 512 give 512, and 513 gives 1024.
        return (size() + kBlockSize - 1) / kBlockSize * kBlockSize;
    }

    [[nodiscard]] char typeFlag() const { return m_block[kTypeFlag.offset]; }
    // The fallback is not met for an intact header, as isIntact() demands a readable size. That
    // also shuts out the binary form that GNU tar uses for sizes beyond the octal field.
    [[nodiscard]] qint64 size() const { return octal(kSize).value_or(0); }
    [[nodiscard]] QByteArray linkTarget() const { return text(kLinkTarget); }

    [[nodiscard]] QByteArray name() const
    {
        // Only the POSIX form keeps a prefix there; GNU tar uses those bytes for other things. A
        // prefix "a/b" and a name "c" give "a/b/c".
        const QByteArray prefix = text(kMagic) == kPosixMagic ? text(kNamePrefix) : QByteArray();
        return prefix.isEmpty() ? text(kName) : prefix + '/' + text(kName);
    }

private:
    [[nodiscard]] QByteArray text(Field field) const
    {
        return upToFirstZero(m_block.sliced(field.offset, field.size));
    }

    [[nodiscard]] std::optional<qint64> octal(Field field) const
    {
        return plainNumber(text(field).trimmed(), 8);
    }

    [[nodiscard]] qint64 checksum() const
    {
        QByteArray summed = m_block;
        // The sum is defined with its own field taken as eight blanks. Bytes are added unsigned,
        // so that names outside ASCII do not lower it.
        summed.replace(kChecksum.offset, kChecksum.size, QByteArray(kChecksum.size, ' '));
        return std::accumulate(summed.cbegin(), summed.cend(), qint64{0},
                               [](qint64 sum, char byte) { return sum + quint8(byte); });
    }

    QByteArray m_block;
};

struct PaxRecord {
    QByteArray keyword;
    QByteArray value;
};

/// Splits "<length> <keyword>=<value>\n" records; the length counts the whole record.
std::optional<QList<PaxRecord>> parsePaxRecords(QByteArray text)
{
    QList<PaxRecord> records;
    while (!text.isEmpty()) {
        const qsizetype blank = text.indexOf(' ');
        const qsizetype equals = text.indexOf('=');
        // Also catches a missing equals sign, whose index of -1 lies before any blank.
        if (blank < 0 || equals < blank)
            return std::nullopt;
        const qint64 length = plainNumber(text.first(blank), 10).value_or(0);
        // A length that is no number has become 0 and fails the first test. "11 path=a/\n" passes:
        // the equals sign is at 7, the text has 11 bytes and the byte at 10 is the line feed. The
        // value may itself hold line feeds, because the length alone ends a record.
        if (length <= equals || length > text.size() || text.at(qsizetype(length - 1)) != '\n')
            return std::nullopt;
        const QByteArray line = text.first(qsizetype(length - 1));
        records.append({line.sliced(blank + 1, equals - blank - 1), line.sliced(equals + 1)});
        text.remove(0, qsizetype(length));
    }
    return records;
}

std::optional<TarMember::Type> memberType(char typeFlag, const QByteArray& name)
{
    switch (typeFlag) {
    case REGTYPE:
    case AREGTYPE:
        // Old archives mark a directory only by the slash at the end of its name, so the name
        // passed in must be the one after overrides.
        return name.endsWith('/') ? TarMember::Type::Directory : TarMember::Type::File;
    case DIRTYPE:
        return TarMember::Type::Directory;
    case SYMTYPE:
        return TarMember::Type::SymbolicLink;
    case LNKTYPE:
        return TarMember::Type::HardLink;
    default:
        // Devices, pipes and unknown kinds end here, and the whole archive is refused.
        return std::nullopt;
    }
}

/// Takes an archive in pieces of any size, so that none has to be held in memory.
class TarScanner {
public:
    /// False once the archive is known to be bad.
    bool scan(QByteArrayView bytes)
    {
        // An extension with an empty text takes no bytes, but collect() reads and clears it at
        // once, so the loop still moves on.
        while (m_state == State::Scanning && !bytes.isEmpty())
            bytes = bytes.sliced(m_contentLeft > 0 ? skipContent(bytes) : collect(bytes));
        // Bytes after the end of the archive are ignored and still give true.
        return m_state != State::Refused;
    }

    [[nodiscard]] std::optional<QList<TarMember>> members() const
    {
        // An archive that is cut short never reaches Ended, so its members are not handed out even
        // though all headers so far were good.
        return m_state == State::Ended ? std::optional(m_members) : std::nullopt;
    }

private:
    enum class State { Scanning, Ended, Refused };

    /// What extension headers have said about the next member.
    struct Overrides {
        // No value means that the header's own field counts.
        std::optional<QByteArray> name;
        std::optional<QByteArray> linkTarget;
        bool hasPaxHeader = false;
    };

    qsizetype skipContent(QByteArrayView bytes)
    {
        const auto count = qsizetype(std::min<qint64>(m_contentLeft, bytes.size()));
        m_contentLeft -= count;
        return count;
    }

    /// Gathers the next header, or the text of an extension, and reads it once it is complete.
    qsizetype collect(QByteArrayView bytes)
    {
        // Pieces may split a block anywhere: after 300 bytes of a header, the next call takes the
        // remaining 212.
        const auto wanted = m_extension ? qsizetype(m_extension->paddedSize()) : kBlockSize;
        const qsizetype count = std::min(wanted - m_collected.size(), bytes.size());
        m_collected.append(bytes.first(count));
        m_headerBytes += count;
        if (m_collected.size() == wanted) {
            const QByteArray blocks = std::exchange(m_collected, {});
            // Both are emptied before the block is read, because readHeader() may set m_extension
            // anew and clearing it afterwards would lose that.
            const auto extension = std::exchange(m_extension, std::nullopt);
            const bool ok =
                extension ? readExtension(*extension, blocks) : readHeader(Header(blocks));
            if (!ok || m_headerBytes > kMaxHeaderBytes)
                m_state = State::Refused;
        }
        return count;
    }

    bool readHeader(const Header& header)
    {
        // Must precede isIntact(), which a block of zeros would fail for want of a magic.
        if (header.endsArchive()) {
            m_state = State::Ended;
            return true;
        }
        if (!header.isIntact())
            return false;
        if (!header.isExtension())
            return readMember(header);
        m_extension = header;
        // Judged before any of the text is gathered, so that an excessive size claims no memory.
        return header.size() <= kMaxExtensionSize;
    }

    bool readMember(const Header& header)
    {
        // Taking the overrides out also resets them, so that they count for one member only.
        const Overrides overrides = std::exchange(m_overrides, {});
        const QByteArray name = overrides.name.value_or(header.name());
        const auto type = memberType(header.typeFlag(), name);
        // Only files may have content. With a size on a link or a directory, it would be open to
        // doubt where the next header begins.
        if (!type || (type != TarMember::Type::File && header.size() != 0))
            return false;
        m_members.append(
            {*type, name, overrides.linkTarget.value_or(header.linkTarget()), header.size()});
        m_contentLeft = header.paddedSize();
        return true;
    }

    bool readExtension(const Header& header, const QByteArray& blocks)
    {
        // As in tar, a long name without a terminator runs on into the padding.
        if (header.typeFlag() == kGnuLongName)
            return setOnce(m_overrides.name, blocks);
        if (header.typeFlag() == kGnuLongLinkTarget)
            return setOnce(m_overrides.linkTarget, blocks);

        // Of two pax headers for one member, tar forgets the first.
        const bool global = header.typeFlag() == kPaxGlobalHeader;
        // Sets the flag and tests its old value in one step, so the second header for the same
        // member is the one refused.
        if (!global && std::exchange(m_overrides.hasPaxHeader, true))
            return false;
        // Cut to the stated size, since the padding after it is not made of records.
        const auto records = parsePaxRecords(blocks.first(qsizetype(header.size())));
        // A global header may hold harmless keywords only: a path in it would apply to all members
        // that follow, while the overrides last for one.
        return records && std::ranges::all_of(*records, [&](const PaxRecord& record) {
                   return isHarmlessKeyword(record.keyword) || (!global && overrideWith(record));
               });
    }

    bool overrideWith(const PaxRecord& record)
    {
        if (record.keyword == "path")
            return setOnce(m_overrides.name, record.value);
        return record.keyword == "linkpath" && setOnce(m_overrides.linkTarget, record.value);
    }

    static bool setOnce(std::optional<QByteArray>& text, const QByteArray& value)
    {
        // A member named by both a GNU long name and a pax path is refused, rather than guessing
        // which of them tar would use.
        if (text)
            return false;
        text = upToFirstZero(value);
        return !text->isEmpty();
    }

    State m_state = State::Scanning;
    QList<TarMember> m_members;
    Overrides m_overrides;
    std::optional<Header> m_extension; ///< whose text comes next
    QByteArray m_collected;
    // Includes the padding, so that a header begins where this reaches 0.
    qint64 m_contentLeft = 0;
    qint64 m_headerBytes = 0;
};

bool scanPlainFile(const QString& path, TarScanner& scanner)
{
    const uqx::UniqueFd file = openRegularFile(path);
    // A failed read ends the loop and gives false, whereas an empty chunk is the regular end of
    // the file. Whether the archive was complete by then is for members() to say.
    while (const auto chunk = readUpTo(file.get(), kChunkSize)) {
        if (chunk->isEmpty())
            return true;
        if (!scanner.scan(*chunk))
            break;
    }
    return false;
}

bool scanGzipFile(const QString& path, TarScanner& scanner)
{
    const auto scan = [&scanner](QByteArrayView chunk) { return scanner.scan(chunk); };
    // The file is tested first, so that no gzip is started for a directory or a missing path. Its
    // output goes straight to the scanner and is not written to disk.
    return QFileInfo(path).isFile() &&
           runTool({"gzip", "-dc", asOperand(path)}, {.consume = scan, .quiet = true});
}

} // namespace

std::optional<QList<TarMember>> readTarMembers(const QString& path, Compression compression)
{
    TarScanner scanner;
    const auto scanFile = compression == Compression::Gzip ? scanGzipFile : scanPlainFile;
    // Two things must hold: the file was read without an error, and the scanner saw the archive
    // end.
    return scanFile(path, scanner) ? scanner.members() : std::nullopt;
}

} // namespace plix
