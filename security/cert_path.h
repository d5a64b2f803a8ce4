#pragma once

#include "package/export.h"
#include "security/certificate.h"

#include <memory>

class J2ME_SEC_Domain;

/// The certificate chains of a suite: a list with one node for each chain, in ascending order.
class PLIX_EXPORT J2ME_SEC_CertPath {
public:
    enum Result {
        Ok = 0,
        WrongRoot = 1, ///< the root is unusable, or is not the one that the chain names
        BadChain = 2,
        OutsideValidity = 3,
    };

    explicit J2ME_SEC_CertPath(int pathNo);
    ~J2ME_SEC_CertPath();

    /// Puts a copy into its chain, in this node or one after it. BadChain when its chain number is
    /// negative or its position is taken.
    int addCert(const J2ME_SEC_Certificate& cert);

    /// Tries each chain against each root of the list `domains`. The first pair that verifies gives
    /// the signer and a new domain, which has the root's type unless the signer demands another.
    /// Otherwise the last attempt decides between OutsideValidity and BadChain.
    int getTrustedCert(const J2ME_SEC_Domain* domains, std::unique_ptr<J2ME_SEC_Domain>& domain,
                       std::unique_ptr<J2ME_SEC_Certificate>& signer, int ignoreDates);

    /// Whether this node's chain leads without a gap from the root to the signer, each certificate
    /// signed by one that may issue it. On success `signer` receives a copy of the last.
    int verifyPath(J2ME_SEC_DomainRootCert& root, std::unique_ptr<J2ME_SEC_Certificate>& signer,
                   int ignoreDates);

    std::unique_ptr<J2ME_SEC_Certificate> first; ///< the one nearest to the root
    std::unique_ptr<J2ME_SEC_CertPath> nextPath;
    int pathNo;

private:
    J2ME_SEC_CertPath& nodeFor(int number);
};

/// 0 when a parsed certificate is signed with its own key, else 3.
PLIX_EXPORT int J2ME_SEC_VerifyRootCert(J2ME_SEC_Certificate* cert);
