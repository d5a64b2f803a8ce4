#include "package/suite_properties.h"

#include "package/byte_text.h"
#include "package/drm_file.h"
#include "package/limits.h"
#include "package/status.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <string_view>

using namespace plix;

namespace {

using Properties = J2ME_PLIX_SuiteProperties;

struct TextAttribute {
    QStringView key;
    QString Properties::*member;
};

constexpr TextAttribute kTextAttributes[] = {
    {u"MIDlet-Name", &Properties::name},
    {u"MIDlet-Vendor", &Properties::vendor},
    {u"MIDlet-Version", &Properties::version},
    {u"Oma-Drm-Delivery-Notify", &Properties::drmDeliveryNotify},
    {u"MicroEdition-Profile", &Properties::profile},
    {u"MicroEdition-Configuration", &Properties::configuration},
    {u"MIDlet-Description", &Properties::description},
    {u"MIDlet-Icon", &Properties::icon},
    {u"MIDlet-Info-URL", &Properties::infoUrl},
    {u"MIDlet-Permissions", &Properties::permissions},
    {u"MIDlet-Permissions-Opt", &Properties::permissionsOpt},
    {u"MIDlet-Install-Notify", &Properties::installNotify},
    {u"MIDlet-Delete-Notify", &Properties::deleteNotify},
    {u"MIDlet-Delete-Confirm", &Properties::deleteConfirm},
    {u"MIDlet-Jar-RSA-SHA1", &Properties::jarRsaSha1},
    {u"Qon-NEXT_URL", &Properties::nextUrl},
    {u"Qon-Midlet-URL", &Properties::midletUrl},
};

/// These have a member and stay in the map as well.
constexpr TextAttribute kMirroredAttributes[] = {
    {u"Distribution-Package", &Properties::distributionPackage},
    {u"Distribution-Descriptor-Filename", &Properties::distributionDescriptor},
    {u"Distribution-Content-Filename", &Properties::distributionContent},
    {u"Qono-OTA-Save", &Properties::otaSave},
};

enum class NumberRule {
    Strict,         ///< anything but a number ends the parse
    DescriptorOnly, ///< strict in a descriptor, 0 in a manifest
    Lenient,        ///< anything but a number is -1
    Megabytes,      ///< the n of "nM", else 0
};

struct NumberAttribute {
    QStringView key;
    int Properties::*member;
    NumberRule rule;
};

constexpr NumberAttribute kNumberAttributes[] = {
    {u"DRM-File-Size", &Properties::drmFileSize, NumberRule::DescriptorOnly},
    {u"Oma-Drm-Package-Size", &Properties::drmFileSize, NumberRule::DescriptorOnly},
    {u"MIDlet-Jar-Size", &Properties::jarSize, NumberRule::DescriptorOnly},
    {u"MIDlet-Data-Size", &Properties::dataSize, NumberRule::Strict},
    {u"Qon-Program-Space-Requirement", &Properties::programSpace, NumberRule::Lenient},
    {u"Qon-Data-Space-Requirement", &Properties::dataSpace, NumberRule::Lenient},
    {u"Qon-JavaVM-Heapsize", &Properties::heapSize, NumberRule::Megabytes},
};

template <typename Row, size_t Count>
const Row* rowFor(const Row (&table)[Count], const QString& key)
{
    const Row* row = std::ranges::find(table, QStringView(key), &Row::key);
    return row == std::end(table) ? nullptr : row;
}

/// The number to store, or none when the value makes the file invalid.
std::optional<int> numberFrom(const QString& value, NumberRule rule, bool descriptor)
{
    switch (rule) {
    case NumberRule::Strict:
        break;
    case NumberRule::DescriptorOnly:
        return descriptor ? parseInt(value) : 0;
    case NumberRule::Lenient:
        return parseInt(value).value_or(-1);
    case NumberRule::Megabytes:
        return value.endsWith(u'M', Qt::CaseInsensitive) ? parseInt(value.chopped(1)).value_or(0)
                                                         : 0;
    }
    return parseInt(value);
}

int store(Properties& properties, const QString& key, const QString& value, bool descriptor)
{
    if (const NumberAttribute* row = rowFor(kNumberAttributes, key)) {
        const std::optional<int> number = numberFrom(value, row->rule, descriptor);
        properties.*row->member = number.value_or(0);
        return number ? Status::Ok : Status::InvalidDescriptor;
    }

    if (const TextAttribute* row = rowFor(kTextAttributes, key))
        properties.*row->member = value;
    else if (key == u"MIDlet-Jar-URL")
        properties.jarUrl = descriptor ? value : QStringLiteral("");
    else if (key == u"Qon-Data-Network")
        properties.dataNetwork = decodeByteText(value);
    else if (key == u"Qon-AutoLaunch")
        properties.autoLaunch = value == u"True";
    else
        properties.attributes.insert(key, value);
    return Status::Ok;
}

bool isControl(unsigned char c)
{
    return c < ' ' || c == 0x7F;
}

bool isAlphanumeric(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

/// A character beyond Latin-1 is judged as the byte 0, which no rule allows.
int checkChars(QStringView text, bool (*isAllowed)(unsigned char))
{
    const bool valid = std::ranges::all_of(text, isAllowed, &QChar::toLatin1);
    return valid ? Status::Ok : Status::Failed;
}

QList<QString> linesOf(const QString& text)
{
    QList<QString> lines = text.split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

/// Appends each line that starts with a space to the line before it.
QList<QString> unfolded(const QList<QString>& lines)
{
    QList<QString> logicalLines;
    for (const QString& line : lines) {
        if (logicalLines.isEmpty() && line.isEmpty())
            continue;
        if (!logicalLines.isEmpty() && line.startsWith(u' '))
            logicalLines.last() += stripped(line);
        else
            logicalLines.append(line);
    }
    return logicalLines;
}

/// Removes the attribute `prefix` + `number` from the map and returns its value.
std::optional<QString> takeNumbered(QMap<QString, QString>& attributes, const QString& prefix,
                                    int number)
{
    const QString key = prefix + QString::number(number);
    return attributes.contains(key) ? std::optional(attributes.take(key)) : std::nullopt;
}

/// Splits "name, icon, class". A field without a comma after it also serves as those that follow.
J2ME_PLIX_MidletInfo midletFrom(QString value)
{
    const auto takeField = [&value] {
        const qsizetype comma = value.indexOf(u',');
        QString field = comma < 0 ? value : value.first(comma);
        value = stripped(value.sliced(comma + 1));
        return field;
    };
    J2ME_PLIX_MidletInfo midlet;
    midlet.name = takeField();
    midlet.icon = takeField();
    midlet.className = value;
    return midlet;
}

bool extractMidlets(Properties& properties)
{
    for (int n = 1; const auto value = takeNumbered(properties.attributes, "MIDlet-", n); ++n) {
        const J2ME_PLIX_MidletInfo midlet = midletFrom(*value);
        if (midlet.name.isEmpty() || midlet.className.isEmpty())
            return false;
        properties.midlets.append(midlet);
        properties.midletCount = n;
    }
    return true;
}

void extractPushes(Properties& properties)
{
    const QString prefix = "MIDlet-Push-";
    for (int n = 1; const auto value = takeNumbered(properties.attributes, prefix, n); ++n) {
        properties.pushes.append(*value);
        properties.pushCount = n;
    }
}

/// Returns whether the chain has any certificate.
bool extractCertificateChain(Properties& properties, int chain)
{
    const QString prefix = QString("MIDlet-Certificate-%1-").arg(chain);
    int position = 1;
    for (; const auto value = takeNumbered(properties.attributes, prefix, position); ++position) {
        properties.certificates.append(QString::asprintf("%d-%d: ", chain, position) + *value);
        ++properties.certificateCount;
    }
    return position > 1;
}

/// The file's plain content as byte text, read no further than a chunk beyond `limit` bytes.
std::optional<QString> plainContentOf(const QString& path, qint64 limit)
{
    // Only a regular file is read, and a FIFO is not waited for: a card's records may name one.
    J2ME_PLIX_DRMFile file(path);
    if (!file.open(IO_ReadOnly | IO_Raw | IO_Async | IO_Truncate) || file.isSequential())
        return std::nullopt;

    QString text;
    std::array<char, 4096> chunk;
    qint64 count = 0;
    while (text.size() <= limit && (count = file.read(chunk.data(), chunk.size())) > 0)
        text += byteText({chunk.data(), qsizetype(count)});
    return count >= 0 ? std::optional(text) : std::nullopt;
}

} // namespace

void J2ME_PLIX_MidletInfo::setValue(const QString& name, const QString& icon,
                                    const QString& className)
{
    this->name = name;
    this->icon = icon;
    this->className = className;
}

int J2ME_PLIX_SuiteProperties::parseFile(const QString& path)
try {
    const bool descriptor = path.endsWith(u".jad");
    if (!descriptor && !path.endsWith(u"MANIFEST.MF", Qt::CaseInsensitive))
        return Status::NotFound;

    const std::optional<QString> text = plainContentOf(path, kMaxDescriptorBytes);
    if (!text)
        return Status::IoError;
    if (text->size() > kMaxDescriptorBytes)
        return descriptor ? Status::InvalidDescriptor : Status::InvalidJar;
    return descriptor ? parseJadContent(*text) : parseManifestContent(*text);
} catch (const std::bad_alloc&) {
    return Status::InsufficientMemory;
}

int J2ME_PLIX_SuiteProperties::parseJadContent(const QString& text)
try {
    return processLines(linesOf(text), true);
} catch (const std::bad_alloc&) {
    return Status::InsufficientMemory;
}

int J2ME_PLIX_SuiteProperties::parseManifestContent(const QString& text)
try {
    return processLines(unfolded(linesOf(text)), false);
} catch (const std::bad_alloc&) {
    return Status::InsufficientMemory;
}

bool J2ME_PLIX_SuiteProperties::isEmpty() const
{
    const std::array texts = {
        &name,         &version,       &vendor,     &jarUrl,      &profile,        &configuration,
        &description,  &icon,          &infoUrl,    &permissions, &permissionsOpt, &installNotify,
        &deleteNotify, &deleteConfirm, &jarRsaSha1, &nextUrl,     &dataNetwork};
    const std::array numbers = {jarSize,  dataSize,    programSpace, dataSpace,
                                heapSize, midletCount, pushCount,    certificateCount};
    return std::ranges::all_of(texts, &QString::isEmpty) &&
           std::ranges::all_of(numbers, [](int number) { return number == 0; }) &&
           attributes.isEmpty();
}

int J2ME_PLIX_SuiteProperties::processLines(const QList<QString>& lines, bool descriptor)
{
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        if (const int status = processLine(line, descriptor); status != Status::Ok)
            return status;
    }
    return extractMultiAttributes() == Status::Ok ? Status::Ok : Status::InvalidDescriptor;
}

int J2ME_PLIX_SuiteProperties::processLine(const QString& line, bool descriptor)
{
    const qsizetype colon = line.indexOf(u':');
    if (colon <= 0)
        return Status::InvalidDescriptor;

    const QString key = line.first(colon);
    const QString value = colon + 1 == line.size() ? QString() : stripped(line.sliced(colon + 1));
    if (descriptor) {
        if (checkJadKeyChars(key) != Status::Ok || checkJadValueChars(value) != Status::Ok)
            return Status::InvalidDescriptor;
    } else if (checkManifestKeyChars(key) != Status::Ok ||
               checkManifestValueChars(value) != Status::Ok) {
        return Status::InvalidJar;
    }
    return store(*this, key, value, descriptor);
}

int J2ME_PLIX_SuiteProperties::extractMultiAttributes()
{
    if (!extractMidlets(*this))
        return Status::Failed;
    extractPushes(*this);
    for (int chain = 1; extractCertificateChain(*this, chain);)
        ++chain;
    for (const auto& [key, member] : kMirroredAttributes)
        this->*member = attributes.value(key.toString(), this->*member);
    return Status::Ok;
}

int J2ME_PLIX_SuiteProperties::checkJadKeyChars(const QString& key)
{
    // A token of RFC 2616.
    return checkChars(key, [](unsigned char c) {
        constexpr std::string_view kSeparators = " ()<>@,;\\\"/[]?={}";
        return !isControl(c) && kSeparators.find(char(c)) == std::string_view::npos;
    });
}

int J2ME_PLIX_SuiteProperties::checkJadValueChars(const QString& value)
{
    return checkChars(value, [](unsigned char c) { return !isControl(c) || c == '\t'; });
}

int J2ME_PLIX_SuiteProperties::checkManifestKeyChars(const QString& key)
{
    if (checkChars(QStringView(key).left(1), isAlphanumeric) != Status::Ok)
        return Status::Failed;
    return checkChars(key,
                      [](unsigned char c) { return isAlphanumeric(c) || c == '-' || c == '_'; });
}

int J2ME_PLIX_SuiteProperties::checkManifestValueChars(const QString& value)
{
    return checkChars(value, [](unsigned char c) { return c != 0; });
}
