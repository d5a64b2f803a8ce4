#pragma once

#include "package/export.h"
#include "security/permission.h"

#include <array>
#include <memory>

class J2ME_PLIX_SuiteProperties;
class J2ME_SEC_CertPath;
class J2ME_SEC_Certificate;
class J2ME_SEC_Domain;
class J2ME_SEC_DomainManager;
class J2ME_SEC_Signature;

/// Decides for one suite whether it is trusted, which protection domain it belongs to and with
/// which permission levels it starts. Create it, call verify() once, then read the results.
class PLIX_EXPORT J2ME_SEC_Suite {
public:
    enum Result {
        Ok = 0,
        MissingInput = -1,     ///< no manifest or no JAR path
        AttributeMismatch = 2, ///< the descriptor and the manifest disagree
        NoPolicy = 4,          ///< no usable security policy
        NoDates = 4,           ///< from getValidDate(): there is no root that is valid now
        NoTrustedChain = 5,    ///< no chain leads to the root of a known domain
        BadSignature = 6,      ///< the JAR's signature is undecodable or wrong
        PermissionDenied = 7,  ///< a required permission is unknown or not granted
        NoCertificate = 8,     ///< a signature without any certificate
        OutsideValidity = 12,  ///< a certificate has expired or is not valid yet
    };

    /// The size of the buffer that each name getter needs, the closing zero included.
    static constexpr int kNameSize = 256;

    /// All three must outlive the object. `jad` is null for a suite without a descriptor;
    /// `jarPath` holds file-system bytes.
    J2ME_SEC_Suite(const J2ME_PLIX_SuiteProperties* jad, const J2ME_PLIX_SuiteProperties* manifest,
                   const char* jarPath);
    ~J2ME_SEC_Suite();

    /// Authenticates a signed suite and grants what it asks for; an unsigned one is Untrusted.
    /// With `force`, for factory suites, the suite is trusted and every level is ALLOW. A signed
    /// one then still needs a chain to a known root, but dates and the signature are not examined.
    int verify(int force);

    /// Checks only that every permission the descriptor requires is a known one.
    int verifyJAD();

    /// 1 for a signed or a forced suite. It means something only when verify() gave Ok.
    [[nodiscard]] int isTrusted() const { return trusted; }

    /// The domain's name; without a chain "Manufacturer" when forced, else "Untrusted".
    int getDomainName(char* out) const;
    /// The subject of the domain's root as "C=..;L=..;O=..;OU=..;CN=..", or the empty text. The
    /// values are the certificate's own bytes.
    int getDomainCA(char* out) const;
    /// The signer's subject in the same form. This releases the signer: a second call gives the
    /// empty text.
    int getSignerName(char* out);
    /// When the domain's root is valid, in seconds since 1970.
    int getValidDate(unsigned long* notBefore, unsigned long* notAfter) const;

    /// The 50 granted levels; for an untrusted suite, the masks of allowed levels.
    int getPerm(char* out) const;
    /// The 50 levels that the suite starts with.
    int getDefault(char* out) const;

private:
    int authenticate();
    [[nodiscard]] int checkSuiteAttr() const;
    int initiate();
    int genPermSelector(const char* required, const char* optional);
    int checkPermName(const char* list, int kind);
    int genCertPath();
    int verifyCertificate(int force);
    int verifySignature();
    int grantPermission();
    int setUntrusted();
    int getCertInfo(char* out) const;

    std::unique_ptr<J2ME_SEC_DomainManager> manager;
    std::unique_ptr<J2ME_SEC_Domain> domain;
    std::unique_ptr<J2ME_SEC_CertPath> certPath;
    std::unique_ptr<J2ME_SEC_Certificate> signer;
    std::unique_ptr<J2ME_SEC_Signature> signature;
    std::unique_ptr<J2ME_SEC_Permission> permission;
    const J2ME_PLIX_SuiteProperties* jad;
    const J2ME_PLIX_SuiteProperties* manifest;
    const char* jarPath;
    std::array<char, J2ME_SEC_Permission::numPermission> requested{};
    int trusted = 0;
    int forced = 0;
};
