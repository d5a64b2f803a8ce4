#include "platform/ssl/certificate.h"

#include "platform/ssl/support.h"

#include <openssl/objects.h>

#include <chrono>
#include <ctime>
#include <span>

using namespace uqx;

namespace {

constexpr int kVersionTag = 0xA0;
constexpr int kExtensionsTag = 0xA3;

/// The fields that every certificate has, in their order.
enum Field { Serial, Algorithm, Issuer, Validity, Subject, PublicKey, FieldCount };

/// By cert_NamePart, from 1.
constexpr int kNamePartIds[] = {
    NID_commonName,          NID_countryName,      NID_localityName,
    NID_stateOrProvinceName, NID_organizationName, NID_organizationalUnitName,
};

bool isObject(QByteArrayView der, const Element& element, int id)
{
    const ASN1_OBJECT* object = OBJ_nid2obj(id);
    return element.tag == DER_ObjectIdentifier &&
           element.contentIn(der) ==
               QByteArrayView(OBJ_get0_data(object), static_cast<qsizetype>(OBJ_length(object)));
}

// Calendar arithmetic rather than timegm(), whose time_t may end in 2038.
bool readTime(QByteArrayView der, std::int64_t* secondsSince1970)
{
    using namespace std::chrono;

    const auto time = decodeWhole<ASN1_TIME_free>(d2i_ASN1_TIME, der);
    std::tm fields{};
    if (!time || !ASN1_TIME_to_tm(time.get(), &fields))
        return false;
    const sys_days date = year(fields.tm_year + 1900) / (fields.tm_mon + 1) / fields.tm_mday;
    const sys_seconds moment =
        date + hours(fields.tm_hour) + minutes(fields.tm_min) + seconds(fields.tm_sec);
    *secondsSince1970 = moment.time_since_epoch().count();
    return true;
}

int findNamePart(QByteArrayView der, qsizetype name, int part, qsizetype* offset, qsizetype* length)
{
    *offset = *length = 0;
    if (part < 1 || part > std::ssize(kNamePartIds))
        return SSL_Unsupported;

    for (const Element& set : elementsInside(der, name)) {
        for (const Element& attribute : elementsInside(der, set.start)) {
            const auto typeAndValue = elementsInside(der, attribute.start);
            if (typeAndValue.size() != 2)
                return SSL_Malformed;
            if (isObject(der, typeAndValue[0], kNamePartIds[part - 1])) {
                *offset = typeAndValue[1].offset;
                *length = typeAndValue[1].length;
                return SSL_Ok;
            }
        }
    }
    return SSL_Ok;
}

} // namespace

int cert_ParseCertificate(const char* der, qsizetype length, cert_Certificate* record)
{
    const QByteArrayView bytes(der, length);
    const auto parts = elementsInside(bytes, 0);
    if (parts.empty() || !decodeCertificate(bytes))
        return SSL_Malformed;

    const auto signedFields = elementsInside(bytes, parts.front().start);
    std::span fields(signedFields);
    if (!fields.empty() && fields.front().tag == kVersionTag)
        fields = fields.subspan(1);
    if (fields.size() < FieldCount)
        return SSL_Malformed;

    *record = {.der = bytes,
               .issuer = fields[Issuer].start,
               .validity = fields[Validity].start,
               .subject = fields[Subject].start,
               .publicKey = fields[PublicKey].start,
               .extensions = fields.back().tag == kExtensionsTag ? fields.back().offset : 0};
    return SSL_Ok;
}

int cert_GetCertValidityDates(const cert_Certificate& record, std::int64_t* notBefore,
                              std::int64_t* notAfter)
{
    const auto times = elementsInside(record.der, record.validity);
    const bool readable = times.size() == 2 && readTime(times[0].wholeIn(record.der), notBefore) &&
                          readTime(times[1].wholeIn(record.der), notAfter);
    return readable ? SSL_Ok : SSL_Malformed;
}

int cert_GetCertSubjectNamePart(const cert_Certificate& record, int part, qsizetype* offset,
                                qsizetype* length)
{
    return findNamePart(record.der, record.subject, part, offset, length);
}

int cert_GetCertIssuerNamePart(const cert_Certificate& record, int part, qsizetype* offset,
                               qsizetype* length)
{
    return findNamePart(record.der, record.issuer, part, offset, length);
}

int tkt_ExtractDN(const cert_Certificate& record, int issuer, QByteArrayView* name)
{
    Element element;
    element.start = issuer ? record.issuer : record.subject;
    if (const int result = cert_DERGetInfo(record.der, element.start, &element))
        return result;
    *name = element.wholeIn(record.der);
    return SSL_Ok;
}

int tkt_ExtractCertificatePublicKey(const cert_Certificate& record, QByteArrayView* key)
{
    const auto keyInfo = elementsInside(record.der, record.publicKey);
    if (keyInfo.size() != 2 || keyInfo[1].tag != DER_BitString || keyInfo[1].length == 0)
        return SSL_Malformed;
    const auto algorithm = elementsInside(record.der, keyInfo[0].start);
    if (algorithm.empty() || !isObject(record.der, algorithm.front(), NID_rsaEncryption))
        return SSL_Unsupported;

    // A bit string opens with its count of unused bits.
    *key = keyInfo[1].contentIn(record.der).sliced(1);
    return SSL_Ok;
}
