#pragma once

#include "platform/base/export.h"
#include "platform/ssl/der.h"

#include <QByteArrayView>

#include <cstdint>
#include <optional>

// Reading X.509 certificates (RFC 5280). Results are SSLResult values.

/// Where the fields of a certificate are. It refers to the bytes that were parsed and owns nothing.
struct cert_Certificate {
    QByteArrayView der;
    qsizetype issuer = 0;
    qsizetype validity = 0;
    qsizetype subject = 0;
    qsizetype publicKey = 0;
    qsizetype extensions = 0; ///< 0 when there are none
};

/// Checks the certificate's structure, but not the content of its extensions.
UQX_EXPORT int cert_ParseCertificate(const char* der, qsizetype length, cert_Certificate* record);

/// The validity period in seconds since 1970.
UQX_EXPORT int cert_GetCertValidityDates(const cert_Certificate& record, std::int64_t* notBefore,
                                         std::int64_t* notAfter);

enum cert_NamePart {
    CERT_CommonName = 1,
    CERT_Country = 2,
    CERT_Locality = 3,
    CERT_StateOrProvince = 4,
    CERT_Organization = 5,
    CERT_OrganizationalUnit = 6,
};

/// The place of the first value of a part of the name. A part that the name lacks has length 0.
UQX_EXPORT int cert_GetCertSubjectNamePart(const cert_Certificate& record, int part,
                                           qsizetype* offset, qsizetype* length);
UQX_EXPORT int cert_GetCertIssuerNamePart(const cert_Certificate& record, int part,
                                          qsizetype* offset, qsizetype* length);

/// The encoded name of the subject, or of the issuer when `issuer` is not 0.
UQX_EXPORT int tkt_ExtractDN(const cert_Certificate& record, int issuer, QByteArrayView* name);

/// The encoded RSAPublicKey (RFC 3447); SSL_Unsupported for any other kind of key.
UQX_EXPORT int tkt_ExtractCertificatePublicKey(const cert_Certificate& record, QByteArrayView* key);

enum cert_ExtensionNumber {
    CERT_UnknownExtension = 0,
    CERT_BasicConstraints = 1,
    CERT_KeyUsage = 2,
    CERT_ExtendedKeyUsage = 3,
    CERT_SubjectAltName = 4,
    CERT_DeviceBinding = 14,
    CERT_TargetDomain = 15,
};

/// The platform's own extensions, below the enterprise number that RFC 5612 keeps for examples.
inline constexpr char kDeviceBindingOid[] = "1.3.6.1.4.1.32473.14";
inline constexpr char kTargetDomainOid[] = "1.3.6.1.4.1.32473.15";

/// The offsets of the elements of one extension.
struct cert_Extension {
    qsizetype identifier = 0;
    qsizetype critical = 0; ///< 0 when the flag is absent
    qsizetype value = 0;
};

/// What the extensions say about issuing other certificates; empty where they are silent.
struct cert_IssuerFlags {
    std::optional<bool> isAuthority;
    std::optional<bool> maySignCertificates;
    std::optional<std::int64_t> pathLength; ///< how many authorities may follow in a chain
};

/// Splits the extension at which the iterator stands.
UQX_EXPORT int cert_DERParseObject(const cert_DERIterator& iterator, cert_Extension* extension);

/// The cert_ExtensionNumber of the object identifier at `offset`.
UQX_EXPORT int cert_DERFindOIDValue(QByteArrayView der, qsizetype offset, int* number);

/// Checks a standard extension and adds what it says to `flags`. SSL_Unsupported for a critical
/// one that is unknown or that rules out code signing. `options` must be 0.
UQX_EXPORT int cert_ProcessCertExtension(const cert_Certificate& record, int options, int number,
                                         bool critical, qsizetype valueOffset,
                                         cert_IssuerFlags* flags);
