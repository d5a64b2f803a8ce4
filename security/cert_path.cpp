#include "security/cert_path.h"

#include "platform/ssl/crypto.h"
#include "security/crypto_context.h"
#include "security/domain.h"

#include <utility>

namespace {

using Certificate = J2ME_SEC_Certificate;
using Path = J2ME_SEC_CertPath;

constexpr int kNotSelfSigned = 3;

/// Whether the certificate is usable, as a result of the path.
int checkUsable(Certificate& certificate, int ignoreDates, Path::Result unparsable)
{
    // Not isValid(), which would parse every root anew for each of a descriptor's chains.
    if (certificate.ensureParsed() != Certificate::Ok)
        return unparsable;
    switch (ignoreDates ? Certificate::Ok : certificate.checkCertValidity()) {
    case Certificate::Ok:
        return Path::Ok;
    case Certificate::OutsideValidity:
        return Path::OutsideValidity;
    default:
        return unparsable;
    }
}

bool namesAsIssuer(const Certificate& certificate, const Certificate& issuer)
{
    std::unique_ptr<J2ME_SEC_String> named, actual;
    return certificate.getIssuerDN(named) == Certificate::Ok &&
           issuer.getSubjectDN(actual) == Certificate::Ok && *named == *actual;
}

bool isSignedBy(const Certificate& certificate, const Certificate& issuer)
{
    const J2ME_SEC_CryptoContext context;
    return certificate.record() && issuer.record() &&
           tkt_CheckCertificateSignature(context.ssl(), *certificate.record(), *issuer.record(),
                                         context.tls()) == SSL_Ok;
}

/// An intermediate must declare itself an authority. A root is one by being in the policy, unless
/// its own extensions say otherwise. A descriptor may repeat the root at the top of its chain;
/// that copy is still the root, and no further link.
bool mayIssue(const Certificate& issuer, const Certificate& certificate, const Certificate& root)
{
    const bool isRoot = issuer == root;
    if (isRoot && certificate == root)
        return true;

    const cert_IssuerFlags& flags = issuer.issuerFlags();
    // Positions count down to the signer's 0, so this many authorities come after the issuer.
    const int authoritiesBelow = certificate.certNo;
    return flags.isAuthority.value_or(isRoot) && flags.maySignCertificates.value_or(true) &&
           authoritiesBelow <= flags.pathLength.value_or(authoritiesBelow);
}

bool isNextInChain(const Certificate& certificate, const Certificate& issuer)
{
    return certificate.pathNo == issuer.pathNo && certificate.certNo + 1LL == issuer.certNo;
}

} // namespace

J2ME_SEC_CertPath::J2ME_SEC_CertPath(int pathNo) : pathNo(pathNo) {}

J2ME_SEC_CertPath::~J2ME_SEC_CertPath()
{
    // One by one: a descriptor can hold more chains than the stack is deep.
    while (nextPath)
        nextPath = std::exchange(nextPath->nextPath, nullptr);
}

int J2ME_SEC_CertPath::addCert(const J2ME_SEC_Certificate& cert)
{
    if (cert.pathNo < 0)
        return BadChain;

    std::unique_ptr<Certificate>* place = &nodeFor(cert.pathNo).first;
    while (*place && (*place)->certNo > cert.certNo)
        place = &(*place)->next;
    if (*place && (*place)->certNo == cert.certNo)
        return BadChain;

    auto copy = std::make_unique<Certificate>(cert);
    copy->next = std::move(*place);
    *place = std::move(copy);
    return Ok;
}

J2ME_SEC_CertPath& J2ME_SEC_CertPath::nodeFor(int number)
{
    Path* node = this;
    while (node->nextPath && node->nextPath->pathNo <= number)
        node = node->nextPath.get();
    if (node->pathNo == number)
        return *node;

    auto added = std::make_unique<Path>(number);
    added->nextPath = std::move(node->nextPath);
    node->nextPath = std::move(added);
    if (number > node->pathNo)
        return *node->nextPath;

    // The caller holds the head, so a chain that belongs before it trades places with it.
    std::swap(pathNo, nextPath->pathNo);
    std::swap(first, nextPath->first);
    return *this;
}

int J2ME_SEC_CertPath::getTrustedCert(const J2ME_SEC_Domain* domains,
                                      std::unique_ptr<J2ME_SEC_Domain>& domain,
                                      std::unique_ptr<J2ME_SEC_Certificate>& signer,
                                      int ignoreDates)
{
    int lastAttempt = BadChain;
    for (Path* path = this; path; path = path->nextPath.get()) {
        for (const J2ME_SEC_Domain* known = domains; known; known = known->next.get()) {
            if (!path->first || !known->rootCert)
                continue;
            lastAttempt = path->verifyPath(*known->rootCert, signer, ignoreDates);
            if (lastAttempt == Ok) {
                domain = std::make_unique<J2ME_SEC_Domain>(
                    signer->getTargetDomain(known->getType()),
                    new J2ME_SEC_DomainRootCert(*known->rootCert));
                return Ok;
            }
        }
    }
    return lastAttempt == OutsideValidity ? OutsideValidity : BadChain;
}

int J2ME_SEC_CertPath::verifyPath(J2ME_SEC_DomainRootCert& root,
                                  std::unique_ptr<J2ME_SEC_Certificate>& signer, int ignoreDates)
{
    if (const int result = checkUsable(root, ignoreDates, WrongRoot); result != Ok)
        return result;
    if (!first)
        return BadChain;

    const Certificate* issuer = &root;
    for (Certificate* current = first.get(); current; current = current->next.get()) {
        const bool isFirst = current == first.get();
        if (!isFirst && !isNextInChain(*current, *issuer))
            return BadChain;
        if (const int result = checkUsable(*current, ignoreDates, BadChain); result != Ok)
            return result;
        if (isFirst && !namesAsIssuer(*current, root))
            return WrongRoot;
        if (!mayIssue(*issuer, *current, root) || !isSignedBy(*current, *issuer))
            return BadChain;
        issuer = current;
    }

    if (issuer->certNo != 0)
        return BadChain;
    signer = std::make_unique<Certificate>(*issuer);
    return Ok;
}

int J2ME_SEC_VerifyRootCert(J2ME_SEC_Certificate* cert)
{
    return cert && isSignedBy(*cert, *cert) ? 0 : kNotSelfSigned;
}
