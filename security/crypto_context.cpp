/*
 * Builds the TLS context in a local buffer and adopts it only once initialised, so the destructor
 * deletes a context exactly when one was made.
 */
#include "security/crypto_context.h"

J2ME_SEC_CryptoContext::J2ME_SEC_CryptoContext()
{
    initCryptoContext();
}

J2ME_SEC_CryptoContext::~J2ME_SEC_CryptoContext()
{
    if (m_tls)
        TLSDeleteContext(m_tls.get());
}

int J2ME_SEC_CryptoContext::initCryptoContext()
{
    if (!m_tls) {
        auto memory = std::make_unique<std::byte[]>(TLSContextSize(0));
        if (TLSInitContext(memory.get()) != SSL_Ok)
            return -1;
        m_tls = std::move(memory);
    }
    return tkt_GetSSLPlusContext(m_tls.get(), &m_ssl) == SSL_Ok ? 0 : -1;
}
