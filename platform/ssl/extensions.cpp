#include "platform/ssl/certificate.h"
#include "platform/ssl/support.h"

#include <openssl/x509v3.h>

#include <string_view>

using namespace uqx;

namespace {

struct KnownExtension {
    std::string_view identifier;
    cert_ExtensionNumber number;
};

constexpr KnownExtension kKnownExtensions[] = {
    {"2.5.29.19", CERT_BasicConstraints},    {"2.5.29.15", CERT_KeyUsage},
    {"2.5.29.37", CERT_ExtendedKeyUsage},    {"2.5.29.17", CERT_SubjectAltName},
    {kDeviceBindingOid, CERT_DeviceBinding}, {kTargetDomainOid, CERT_TargetDomain},
};

constexpr int kKeyCertSignBit = 5;

int readBasicConstraints(QByteArrayView value, cert_IssuerFlags& flags)
{
    const auto constraints = decodeWhole<BASIC_CONSTRAINTS_free>(d2i_BASIC_CONSTRAINTS, value);
    if (!constraints)
        return SSL_Malformed;
    flags.isAuthority = constraints->ca != 0;
    if (!constraints->pathlen)
        return SSL_Ok;
    return ASN1_INTEGER_get_int64(&flags.pathLength.emplace(), constraints->pathlen)
               ? SSL_Ok
               : SSL_Malformed;
}

int readKeyUsage(QByteArrayView value, cert_IssuerFlags& flags)
{
    const auto usage = decodeWhole<ASN1_BIT_STRING_free>(d2i_ASN1_BIT_STRING, value);
    if (!usage)
        return SSL_Malformed;
    flags.maySignCertificates = ASN1_BIT_STRING_get_bit(usage.get(), kKeyCertSignBit) != 0;
    return SSL_Ok;
}

bool allowsCodeSigning(QByteArrayView value)
{
    const auto purposes = decodeWhole<EXTENDED_KEY_USAGE_free>(d2i_EXTENDED_KEY_USAGE, value);
    for (int i = 0; purposes && i < sk_ASN1_OBJECT_num(purposes.get()); ++i) {
        const int purpose = OBJ_obj2nid(sk_ASN1_OBJECT_value(purposes.get(), i));
        if (purpose == NID_code_sign || purpose == NID_anyExtendedKeyUsage)
            return true;
    }
    return false;
}

} // namespace

int cert_DERParseObject(const cert_DERIterator& iterator, cert_Extension* extension)
{
    const auto parts = elementsInside(iterator.der, iterator.offset);
    const bool hasFlag = parts.size() == 3 && parts[1].tag == DER_Boolean;
    if ((parts.size() != 2 && !hasFlag) || parts.back().tag != DER_OctetString)
        return SSL_Malformed;
    *extension = {parts.front().start, hasFlag ? parts[1].start : 0, parts.back().start};
    return SSL_Ok;
}

int cert_DERFindOIDValue(QByteArrayView der, qsizetype offset, int* number)
{
    Element element;
    element.start = offset;
    if (const int result = cert_DERGetInfo(der, offset, &element))
        return result;
    const auto object = decodeWhole<ASN1_OBJECT_free>(d2i_ASN1_OBJECT, element.wholeIn(der));
    if (!object)
        return SSL_Malformed;

    // Longer than any known identifier, so that one which is cut short matches none.
    char dotted[64] = {};
    const ErrorScope errors;
    OBJ_obj2txt(dotted, sizeof dotted, object.get(), /*no_name=*/1);
    *number = CERT_UnknownExtension;
    for (const KnownExtension& known : kKnownExtensions) {
        if (known.identifier == dotted)
            *number = known.number;
    }
    return SSL_Ok;
}

int cert_ProcessCertExtension(const cert_Certificate& record, int options, int number,
                              bool critical, qsizetype valueOffset, cert_IssuerFlags* flags)
{
    if (options != 0)
        return SSL_Unsupported;
    cert_DERInfo info;
    if (const int result = cert_DERGetInfo(record.der, valueOffset, &info))
        return result;

    const ErrorScope errors;
    const QByteArrayView value = info.contentIn(record.der);
    switch (number) {
    case CERT_BasicConstraints:
        return readBasicConstraints(value, *flags);
    case CERT_KeyUsage:
        return readKeyUsage(value, *flags);
    case CERT_ExtendedKeyUsage:
        return !critical || allowsCodeSigning(value) ? SSL_Ok : SSL_Unsupported;
    case CERT_SubjectAltName:
        return SSL_Ok;
    default:
        return critical ? SSL_Unsupported : SSL_Ok;
    }
}
