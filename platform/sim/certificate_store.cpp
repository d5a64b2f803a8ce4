/*
 * Serves certificates from files in a folder that stands for the SIM card. An entry query lists
 * the folder again and finds the entry by its place in name order; entryAt() parses the type from
 * the name and loads the bytes. A caller takes the count, then an entry's lengths, then its data
 * with exactly that length.
 */
#include "platform/sim/certificate_store.h"

#include "platform/base/phone_path.h"
#include "platform/base/whole_file.h"

#include <QDir>

#include <algorithm>
#include <climits>
#include <optional>

namespace {

constexpr char kRefreshTimeFile[] = "refresh-time";

struct Entry {
    unsigned char type;
    QByteArray der;
};

QDir card()
{
    return uqx::phonePath("/sim");
}

QStringList entryNames()
{
    return card().entryList({"*.*.der"}, QDir::Files, QDir::Name);
}

bool writeCardFile(const QString& name, const QByteArray& bytes)
{
    // by path: the SIM's store, a folder of the system's own that only root may write
    return card().mkpath(card().absolutePath()) &&
           uqx::replaceFile(card().filePath(name), bytes) == uqx::Replaced::Yes;
}

std::optional<Entry> entryAt(unsigned char index)
{
    // An index past the end yields an empty name, which has no type and so counts as not
    // available.
    const QString name = entryNames().value(index);
    bool hasType = false;
    // The second dot-separated piece is the type: 002.1.der gives 1.
    const uint type = name.section('.', 1, 1).toUInt(&hasType);
    if (!hasType || type > UCHAR_MAX)
        return std::nullopt;
    const auto der = uqx::loadFile(card().filePath(name));
    // Lengths are reported as unsigned short, so an entry too long for that is not offered.
    if (!der || der->size() > USHRT_MAX)
        return std::nullopt;
    return Entry{static_cast<unsigned char>(type), *der};
}

} // namespace

int TAPI_SIM_GetCertificateRefreshTime(unsigned long* time)
{
    bool isNumber = false;
    const auto text = uqx::loadFile(card().filePath(kRefreshTimeFile));
    *time = text.value_or("").trimmed().toUInt(&isNumber);
    // A missing file and text that is no number both leave time at 0.
    return isNumber ? TAPI_Ok : TAPI_NotAvailable;
}

int TAPI_SIM_GetCertificateCount(unsigned char* count)
{
    *count = static_cast<unsigned char>(std::min<qsizetype>(entryNames().size(), UCHAR_MAX));
    return TAPI_Ok;
}

int TAPI_SIM_GetCertificateEntryInfo(unsigned char* entryType, unsigned short* oidLength,
                                     unsigned short* dataLength, unsigned char index)
{
    const auto entry = entryAt(index);
    if (!entry)
        return TAPI_NotAvailable;
    *entryType = entry->type;
    *oidLength = 0;
    *dataLength = static_cast<unsigned short>(entry->der.size());
    return TAPI_Ok;
}

int TAPI_SIM_GetCertificateOid(unsigned char* /*buffer*/, unsigned short oidLength,
                               unsigned char index)
{
    return oidLength == 0 && entryAt(index) ? TAPI_Ok : TAPI_NotAvailable;
}

int TAPI_SIM_GetCertificateData(unsigned char* buffer, unsigned short dataLength,
                                unsigned char index)
{
    const auto entry = entryAt(index);
    // The equal length also ensures that the copy fits a buffer of dataLength bytes.
    if (!entry || entry->der.size() != dataLength)
        return TAPI_NotAvailable;
    std::ranges::copy(entry->der, buffer);
    return TAPI_Ok;
}

bool uqx::addSimCertificate(unsigned char entryType, const QByteArray& der)
{
    const auto index = static_cast<int>(entryNames().size());
    // Three digits keep name order equal to numeric order up to 999. After two entries, one of
    // type 1 becomes 002.1.der.
    return writeCardFile(QString::asprintf("%03d.%d.der", index, entryType), der);
}

bool uqx::setSimRefreshTime(std::uint32_t time)
{
    return writeCardFile(kRefreshTimeFile, QByteArray::number(time) + '\n');
}
