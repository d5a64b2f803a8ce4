#pragma once

#include "package/export.h"
#include "platform/ssl/certificate.h"
#include "security/base64_string.h"
#include "security/domain_type.h"

#include <QByteArray>

#include <memory>

/// One X.509 certificate, as Base64 text or as DER, and its place in a chain. Parsing turns text
/// into DER.
class PLIX_EXPORT J2ME_SEC_Certificate : public J2ME_SEC_Base64String {
public:
    enum Result {
        Ok = 0,
        Unparsable = 2,
        OutsideValidity = 4,
    };

    J2ME_SEC_Certificate() = default;
    J2ME_SEC_Certificate(const char* bytes, int len, int mode, int pathNo, int certNo);
    /// The copy is neither parsed nor linked.
    J2ME_SEC_Certificate(const J2ME_SEC_Certificate& other);
    J2ME_SEC_Certificate& operator=(const J2ME_SEC_Certificate&) = delete;
    ~J2ME_SEC_Certificate();

    /// Parses the certificate and, unless told to ignore them, checks its dates.
    int isValid(int ignoreDates);

    /// A certificate is also Unparsable when it has an unknown critical extension, or is bound to
    /// handsets of which this is none.
    int parseCertificate();
    /// Parses the certificate unless that is done.
    int ensureParsed();

    /// The parse record; null unless the present bytes have been parsed.
    [[nodiscard]] const cert_Certificate* record() const;

    // These five need a parsed certificate.
    [[nodiscard]] int checkCertValidity() const;
    /// Seconds since 1970, held to the range of the type.
    int getValidDate(unsigned long* notBefore, unsigned long* notAfter) const;
    int getSubjectDN(std::unique_ptr<J2ME_SEC_String>& out) const;
    int getIssuerDN(std::unique_ptr<J2ME_SEC_String>& out) const;
    /// What the extensions say about issuing other certificates.
    [[nodiscard]] const cert_IssuerFlags& issuerFlags() const { return m_issuerFlags; }

    /// A cert_NamePart of the subject's name, or of the issuer's when `issuer` is not 0. A part
    /// that the name lacks is Ok and leaves `out` as it is.
    int getOidValue(int part, std::unique_ptr<J2ME_SEC_String>& out, int issuer);
    int getCommom(std::unique_ptr<J2ME_SEC_String>& out, int issuer);
    int getCountry(std::unique_ptr<J2ME_SEC_String>& out, int issuer);
    int getLocality(std::unique_ptr<J2ME_SEC_String>& out, int issuer);
    int getStateProvince(std::unique_ptr<J2ME_SEC_String>& out, int issuer);
    int getOrganization(std::unique_ptr<J2ME_SEC_String>& out, int issuer);
    int getOrganizationUnit(std::unique_ptr<J2ME_SEC_String>& out, int issuer);

    /// The subject as one line, "C=..;L=..;O=..;OU=..;CN=..". Missing parts stay empty, and a ";"
    /// within a value is written as ",", so that no value can add a part of its own.
    QByteArray subjectText();

    /// The domain type that the certificate demands, or else `rootType`.
    int getTargetDomain(int rootType);
    /// 1 when the certificate is bound to this handset.
    int isQonBoundCert();

    int pathNo = 0;                             ///< the number of the chain, from 0
    int certNo = 0;                             ///< the position in it; 0 is the signer
    std::unique_ptr<J2ME_SEC_Certificate> next; ///< towards the signer

private:
    void forgetParse();
    int parseCertExtensions();
    int parseCertExtension(int number, bool critical, qsizetype valueOffset);
    int parseDeviceBinding(QByteArrayView value);
    void parseTargetDomain(QByteArrayView value);

    std::unique_ptr<cert_Certificate> parsed;
    int targetDomain = plix::DomainType::ThirdParty;
    int boundFlag = 0;
    int useRootDomain = 1;
    cert_IssuerFlags m_issuerFlags;
};

/// The certificate that anchors a protection domain.
class PLIX_EXPORT J2ME_SEC_DomainRootCert : public J2ME_SEC_Certificate {
public:
    J2ME_SEC_DomainRootCert() = default;
    J2ME_SEC_DomainRootCert(const char* bytes, int len, int mode);

    /// Ok when the certificate parses. The dates play no part.
    int isValidForDomain();
};
