#pragma once

#include "package/export.h"
#include "platform/ssl/crypto.h"

#include <cstddef>
#include <memory>

/// The platform's cryptographic context, for the length of a scope. When it cannot be made both
/// pointers are null, which the platform's calls answer with a failure.
class PLIX_EXPORT J2ME_SEC_CryptoContext {
public:
    J2ME_SEC_CryptoContext();
    ~J2ME_SEC_CryptoContext();
    Q_DISABLE_COPY_MOVE(J2ME_SEC_CryptoContext)

    /// Makes the context unless it exists; 0 or -1.
    int initCryptoContext();

    [[nodiscard]] void* tls() const { return m_tls.get(); }
    [[nodiscard]] const tkt_SSLContext* ssl() const { return m_ssl; }

private:
    std::unique_ptr<std::byte[]> m_tls;
    tkt_SSLContext* m_ssl = nullptr;
};
