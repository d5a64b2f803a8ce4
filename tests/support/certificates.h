#pragma once

#include "security/domain_type.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

struct evp_pkey_st;

/// Real certificates and signatures, made while the test runs. Most tests need one call:
///
///     signForDomain(jadPath, jarPath, DomainType::ThirdParty);
namespace plix::test {

/// The subjects that signForDomain() uses, as the library reports them.
inline constexpr char kRootName[] = "C=FI;L=Oulu;O=Test Trust;OU=Roots;CN=Test Root";
inline constexpr char kSignerName[] = "C=SE;L=Lund;O=Test Games;OU=Studio;CN=Test Signer";

/// An extension in the notation of OpenSSL's configuration files, for instance
/// {"basicConstraints", "critical,CA:TRUE"} or {"1.2.3.4", "DER:01"}.
struct Extension {
    QByteArray name;
    QByteArray value;
};

struct CertificateOptions {
    QByteArray subject = {}; ///< as kRootName, "\\;" for a ";" in a value; empty: one of those
    int validFromDay = -1;   ///< counted from now
    int validUntilDay = 365;
    QList<Extension> extensions = {};
    int keyBits = 1024;
    const char* digest = "SHA1";
};

/// A certificate with its private key.
struct Certificate {
    QByteArray der;
    std::shared_ptr<evp_pkey_st> key;
};

/// A self-signed certificate, without extensions unless the options name some.
Certificate makeRoot(CertificateOptions options = {});

/// A certificate signed by `issuer`, without extensions unless the options name some.
Certificate issueCertificate(const Certificate& issuer, CertificateOptions options = {});

/// The same with the extensions of a certificate authority, for the middle of a chain.
Certificate issueAuthority(const Certificate& issuer, CertificateOptions options = {});

/// Appends a domain with that root to the phone's device policy and drops the library's copy of
/// the policy, so that the next check sees it.
void addToDevicePolicy(const Certificate& root, int domainType);

/// Puts the root on the SIM, for DomainType::Operator or DomainType::SimThirdParty, and advances
/// the SIM's refresh time.
void addToSim(const Certificate& root, int domainType);

/// The RSA signature of the bytes' SHA-1 digest.
QByteArray signatureOf(const QByteArray& bytes, const Certificate& signer);

/// Appends the JAR's signature and the chain to the descriptor. The signer comes first in the
/// chain; the root is not part of it.
void signSuite(const QString& jadPath, const QString& jarPath, const QList<Certificate>& chain);

/// Makes a root, has the phone trust it for the domain type (on the SIM for SimThirdParty), and
/// signs the suite with a certificate issued by it.
void signForDomain(const QString& jadPath, const QString& jarPath, int domainType);

} // namespace plix::test
