#include "security/certificate.h"

#include "security/device_id.h"
#include "storage/file_io.h"
#include "storage/saturate.h"

#include <QDateTime>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

using namespace plix;

namespace {

using StringPtr = std::unique_ptr<J2ME_SEC_String>;
using DeviceId = std::array<unsigned char, kDeviceIdSize>;

/// The device-binding extension lists entries of this size, each led by a handset's identifier.
constexpr int kBindingEntrySize = 14;

// The one byte of the target-domain extension.
constexpr char kDemandsManufacturer = 1;
constexpr char kDemandsThirdParty = 2;

/// Separates the parts of the subject as one line. Inside a value it stands as the other.
constexpr char kPartSeparator = ';';
constexpr char kSeparatorInValue = ',';

constexpr std::pair<const char*, cert_NamePart> kSubjectParts[] = {
    {"C=", CERT_Country},       {";L=", CERT_Locality},
    {";O=", CERT_Organization}, {";OU=", CERT_OrganizationalUnit},
    {";CN=", CERT_CommonName},
};

/// Kept after the first successful read; after a failure the next call tries again.
std::optional<DeviceId> getDeviceUniqueId()
{
    static std::optional<DeviceId> known;
    DeviceId id{};
    int error = 0;
    if (!known && qon_security_init() == 0 && qon_security_getuniqueid(id.data(), &error) == 0) {
        known = id;
        qon_security_deinit();
    }
    return known;
}

int readCriticalFlag(QByteArrayView der, const cert_Extension& extension, bool& critical)
{
    critical = false;
    if (extension.critical == 0)
        return SSL_Ok;
    cert_DERInfo flag;
    if (const int result = cert_DERGetInfo(der, extension.critical, &flag))
        return result;
    if (flag.length == 0)
        return SSL_Malformed;
    critical = der[flag.offset] != 0;
    return SSL_Ok;
}

struct Validity {
    std::int64_t notBefore = 0;
    std::int64_t notAfter = 0;
};

std::optional<Validity> validityOf(const cert_Certificate* record)
{
    Validity dates;
    if (!record || cert_GetCertValidityDates(*record, &dates.notBefore, &dates.notAfter) != SSL_Ok)
        return std::nullopt;
    return dates;
}

int copyName(const cert_Certificate* record, int issuer, StringPtr& out)
{
    QByteArrayView name;
    if (!record || tkt_ExtractDN(*record, issuer, &name) != SSL_Ok)
        return J2ME_SEC_Certificate::Unparsable;
    out = std::make_unique<J2ME_SEC_String>(name);
    return J2ME_SEC_Certificate::Ok;
}

} // namespace

J2ME_SEC_Certificate::J2ME_SEC_Certificate(const char* bytes, int len, int mode, int pathNo,
                                           int certNo)
    : J2ME_SEC_Base64String(bytes, len, mode), pathNo(pathNo), certNo(certNo)
{}

J2ME_SEC_Certificate::J2ME_SEC_Certificate(const J2ME_SEC_Certificate& other)
    : J2ME_SEC_Base64String(other), pathNo(other.pathNo), certNo(other.certNo)
{}

J2ME_SEC_Certificate::~J2ME_SEC_Certificate()
{
    // One by one: a descriptor can make a chain longer than the stack is deep.
    while (next)
        next = std::exchange(next->next, nullptr);
}

int J2ME_SEC_Certificate::isValid(int ignoreDates)
{
    if (const int result = parseCertificate(); result != Ok)
        return result;
    return ignoreDates ? Ok : checkCertValidity();
}

int J2ME_SEC_Certificate::parseCertificate()
{
    forgetParse();
    if (mode == CIPHER && translate() != J2ME_SEC_Base64String::Ok)
        return Unparsable;

    parsed = std::make_unique<cert_Certificate>();
    if (cert_ParseCertificate(data.get(), length, parsed.get()) == SSL_Ok &&
        parseCertExtensions() == SSL_Ok)
        return Ok;
    forgetParse();
    return Unparsable;
}

const cert_Certificate* J2ME_SEC_Certificate::record() const
{
    // The record points into the bytes, which the operations of the base classes may replace.
    const bool isCurrent =
        parsed && parsed->der.data() == data.get() && parsed->der.size() == length;
    return isCurrent ? parsed.get() : nullptr;
}

int J2ME_SEC_Certificate::ensureParsed()
{
    return record() ? Ok : parseCertificate();
}

void J2ME_SEC_Certificate::forgetParse()
{
    parsed.reset();
    targetDomain = DomainType::ThirdParty;
    boundFlag = 0;
    useRootDomain = 1;
    m_issuerFlags = {};
}

int J2ME_SEC_Certificate::parseCertExtensions()
{
    if (parsed->extensions == 0)
        return SSL_Ok;
    cert_DERInfo list;
    if (cert_DERGetInfo(view(), parsed->extensions, &list) != SSL_Ok || list.tag != DER_Sequence)
        return SSL_Malformed;

    cert_DERIterator position;
    int step = cert_DERStartIteration(view(), list, &position);
    for (; step == SSL_Ok; step = cert_DERIterate(&position)) {
        cert_Extension extension;
        bool critical = false;
        int number = CERT_UnknownExtension;
        if (cert_DERParseObject(position, &extension) != SSL_Ok ||
            readCriticalFlag(view(), extension, critical) != SSL_Ok ||
            cert_DERFindOIDValue(view(), extension.identifier, &number) != SSL_Ok)
            return SSL_Malformed;
        if (const int result = parseCertExtension(number, critical, extension.value))
            return result;
    }
    return step == SSL_EndOfList ? SSL_Ok : step;
}

int J2ME_SEC_Certificate::parseCertExtension(int number, bool critical, qsizetype valueOffset)
{
    cert_DERInfo value;
    if (const int result = cert_DERGetInfo(view(), valueOffset, &value))
        return result;

    switch (number) {
    case CERT_DeviceBinding:
        return critical ? parseDeviceBinding(value.contentIn(view())) : SSL_Ok;
    case CERT_TargetDomain:
        parseTargetDomain(value.contentIn(view()));
        return SSL_Ok;
    default:
        return cert_ProcessCertExtension(*parsed, 0, number, critical, valueOffset, &m_issuerFlags);
    }
}

int J2ME_SEC_Certificate::parseDeviceBinding(QByteArrayView value)
{
    const std::optional<DeviceId> handset = getDeviceUniqueId();
    for (; handset && value.size() >= kBindingEntrySize; value = value.sliced(kBindingEntrySize)) {
        if (value.startsWith(QByteArrayView(handset->data(), kDeviceIdSize))) {
            boundFlag = 1;
            return SSL_Ok;
        }
    }
    return SSL_Malformed;
}

void J2ME_SEC_Certificate::parseTargetDomain(QByteArrayView value)
{
    if (value.size() != 1)
        return;
    const char demand = value.front();
    useRootDomain = demand != kDemandsManufacturer && demand != kDemandsThirdParty;
    targetDomain =
        demand == kDemandsManufacturer ? DomainType::Manufacturer : DomainType::ThirdParty;
}

int J2ME_SEC_Certificate::checkCertValidity() const
{
    const auto dates = validityOf(record());
    if (!dates)
        return Unparsable;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return dates->notBefore <= now && now < dates->notAfter ? Ok : OutsideValidity;
}

int J2ME_SEC_Certificate::getValidDate(unsigned long* notBefore, unsigned long* notAfter) const
{
    const auto dates = validityOf(record());
    if (!dates)
        return Unparsable;
    *notBefore = saturated<unsigned long>(dates->notBefore);
    *notAfter = saturated<unsigned long>(dates->notAfter);
    return Ok;
}

int J2ME_SEC_Certificate::getSubjectDN(StringPtr& out) const
{
    return copyName(record(), /*issuer=*/0, out);
}

int J2ME_SEC_Certificate::getIssuerDN(StringPtr& out) const
{
    return copyName(record(), /*issuer=*/1, out);
}

int J2ME_SEC_Certificate::getOidValue(int part, StringPtr& out, int issuer)
{
    if (const int result = ensureParsed(); result != Ok)
        return result;
    const auto findPart = issuer ? cert_GetCertIssuerNamePart : cert_GetCertSubjectNamePart;
    qsizetype offset = 0;
    qsizetype size = 0;
    if (findPart(*parsed, part, &offset, &size) != SSL_Ok)
        return Unparsable;
    if (size > 0)
        out = std::make_unique<J2ME_SEC_String>(view().sliced(offset, size));
    return Ok;
}

int J2ME_SEC_Certificate::getCommom(StringPtr& out, int issuer)
{
    return getOidValue(CERT_CommonName, out, issuer);
}

int J2ME_SEC_Certificate::getCountry(StringPtr& out, int issuer)
{
    return getOidValue(CERT_Country, out, issuer);
}

int J2ME_SEC_Certificate::getLocality(StringPtr& out, int issuer)
{
    return getOidValue(CERT_Locality, out, issuer);
}

int J2ME_SEC_Certificate::getStateProvince(StringPtr& out, int issuer)
{
    return getOidValue(CERT_StateOrProvince, out, issuer);
}

int J2ME_SEC_Certificate::getOrganization(StringPtr& out, int issuer)
{
    return getOidValue(CERT_Organization, out, issuer);
}

int J2ME_SEC_Certificate::getOrganizationUnit(StringPtr& out, int issuer)
{
    return getOidValue(CERT_OrganizationalUnit, out, issuer);
}

QByteArray J2ME_SEC_Certificate::subjectText()
{
    QByteArray subject;
    for (const auto& [label, part] : kSubjectParts) {
        StringPtr value;
        getOidValue(part, value, /*issuer=*/0);
        QByteArray text = value ? value->view().toByteArray() : QByteArray();
        subject.append(label).append(text.replace(kPartSeparator, kSeparatorInValue));
    }
    // The text becomes a line of the policy file and of a suite's registry.
    return onOneLine(subject);
}

int J2ME_SEC_Certificate::getTargetDomain(int rootType)
{
    parseCertificate();
    return useRootDomain ? rootType : targetDomain;
}

int J2ME_SEC_Certificate::isQonBoundCert()
{
    parseCertificate();
    return boundFlag;
}

J2ME_SEC_DomainRootCert::J2ME_SEC_DomainRootCert(const char* bytes, int len, int mode)
    : J2ME_SEC_Certificate(bytes, len, mode, 0, 0)
{}

int J2ME_SEC_DomainRootCert::isValidForDomain()
{
    return ensureParsed();
}
