#pragma once

#include "package/export.h"
#include "security/base64_string.h"
#include "security/certificate.h"

#include <memory>

/// A signature (RSASSA-PKCS1-v1_5 with SHA-1, RFC 3447) and the certificate to check it with.
class PLIX_EXPORT J2ME_SEC_Signature : public J2ME_SEC_Base64String {
public:
    enum Result {
        Ok = 0,
        NoDigest = 2, ///< the signed bytes cannot be read
        Invalid = 3,
        UnknownAlgorithm = 4,
        BadSigner = 5, ///< there is none, it is not valid now, or its key is unusable
    };

    /// The only algorithm.
    static constexpr int kRsaWithSha1 = 2;

    J2ME_SEC_Signature(const char* bytes, int len, int mode, int algorithm);

    /// Keeps a copy of the signer's certificate.
    void setCert(const J2ME_SEC_Certificate& cert);
    int getCert(std::unique_ptr<J2ME_SEC_Certificate>& out) const;

    /// Whether this is the signer's signature of a file's content, of bytes, or of their digest.
    int verify(const char* jarPath);
    int verify(const J2ME_SEC_String& data);
    int verifyHash(const std::unique_ptr<J2ME_SEC_String>& digest);

    /// The digest inside the signature. Invalid unless everything around it is exactly right.
    int decrypt(std::unique_ptr<J2ME_SEC_String>& decoded);

private:
    bool ensureDecoded();

    std::unique_ptr<J2ME_SEC_Certificate> signer;
    int algorithm;
};
