#include "platform/ssl/crypto.h"

#include "platform/ssl/support.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <memory>

using namespace uqx;

struct tkt_SSLContext {
    int minimumKeyBits = 1024;

    bool accepts(const EVP_PKEY* key) const
    {
        return key && EVP_PKEY_is_a(key, "RSA") && EVP_PKEY_get_bits(key) >= minimumKeyBits;
    }
};

struct sb_Context {
    Owned<EVP_MD_CTX, EVP_MD_CTX_free> digest{EVP_MD_CTX_new()};
};

namespace {

using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using KeyOperation = Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;

struct TlsContext {
    KeyOperation keyImport;
    tkt_SSLContext ssl;
};

Owned<BIGNUM, BN_free> numberOf(QByteArrayView bigEndian)
{
    return Owned<BIGNUM, BN_free>(
        BN_bin2bn(unsignedBytes(bigEndian), static_cast<int>(bigEndian.size()), nullptr));
}

Key importKey(const TlsContext& tls, QByteArrayView modulus, QByteArrayView exponent)
{
    const auto n = numberOf(modulus);
    const auto e = numberOf(exponent);
    const Owned<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free> builder(OSSL_PARAM_BLD_new());
    if (!n || !e || !builder ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
        return nullptr;

    const Owned<OSSL_PARAM, OSSL_PARAM_free> parameters(OSSL_PARAM_BLD_to_param(builder.get()));
    EVP_PKEY* key = nullptr;
    if (!parameters ||
        EVP_PKEY_fromdata(tls.keyImport.get(), &key, EVP_PKEY_PUBLIC_KEY, parameters.get()) != 1)
        return nullptr;
    return Key(key);
}

} // namespace

std::size_t TLSContextSize(int /*options*/)
{
    return sizeof(TlsContext);
}

int TLSInitContext(void* tls)
{
    KeyOperation keyImport(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!keyImport || EVP_PKEY_fromdata_init(keyImport.get()) != 1)
        return SSL_Failed;
    new (tls) TlsContext{std::move(keyImport), {}};
    return SSL_Ok;
}

void TLSDeleteContext(void* tls)
{
    std::destroy_at(static_cast<TlsContext*>(tls));
}

int tkt_GetSSLPlusContext(void* tls, tkt_SSLContext** ssl)
{
    if (!tls)
        return SSL_Failed;
    *ssl = &static_cast<TlsContext*>(tls)->ssl;
    return SSL_Ok;
}

int tkt_CheckCertificateSignature(const tkt_SSLContext* ssl, const cert_Certificate& subject,
                                  const cert_Certificate& issuer, void* tls)
{
    if (!ssl || !tls)
        return SSL_Failed;
    const ErrorScope errors;
    const auto signedCertificate = decodeCertificate(subject.der);
    const auto signingCertificate = decodeCertificate(issuer.der);
    if (!signedCertificate || !signingCertificate)
        return SSL_Malformed;

    const int algorithm = X509_get_signature_nid(signedCertificate.get());
    EVP_PKEY* key = X509_get0_pubkey(signingCertificate.get());
    if (!ssl->accepts(key) ||
        (algorithm != NID_sha1WithRSAEncryption && algorithm != NID_sha256WithRSAEncryption))
        return SSL_Unsupported;
    return X509_verify(signedCertificate.get(), key) == 1 ? SSL_Ok : SSL_BadSignature;
}

int crypto_RSAPublicDecrypt(const tkt_SSLContext* ssl, void* tls, QByteArrayView modulus,
                            QByteArrayView exponent, QByteArrayView signature, char* output)
{
    if (!ssl || !tls)
        return SSL_Failed;
    const ErrorScope errors;
    const Key key = importKey(*static_cast<TlsContext*>(tls), modulus, exponent);
    if (!ssl->accepts(key.get()))
        return SSL_Unsupported;
    if (signature.size() != EVP_PKEY_get_size(key.get()))
        return SSL_BadSignature;

    const KeyOperation operation(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!operation || EVP_PKEY_verify_recover_init(operation.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(operation.get(), RSA_NO_PADDING) != 1)
        return SSL_Failed;
    auto size = static_cast<std::size_t>(signature.size());
    const int recovered = EVP_PKEY_verify_recover(
        operation.get(), reinterpret_cast<unsigned char*>(output), &size, unsignedBytes(signature),
        static_cast<std::size_t>(signature.size()));
    return recovered == 1 ? SSL_Ok : SSL_BadSignature;
}

int sb_SHA1Begin(sb_Context** context)
{
    auto started = std::make_unique<sb_Context>();
    if (!started->digest || !EVP_DigestInit(started->digest.get(), EVP_sha1()))
        return SSL_Failed;
    *context = started.release();
    return SSL_Ok;
}

int sb_SHA1Hash(sb_Context* context, QByteArrayView bytes)
{
    const auto size = static_cast<std::size_t>(bytes.size());
    return EVP_DigestUpdate(context->digest.get(), bytes.data(), size) ? SSL_Ok : SSL_Failed;
}

int sb_SHA1End(sb_Context* context, char* digest)
{
    const std::unique_ptr<sb_Context> ended(context);
    auto* bytes = reinterpret_cast<unsigned char*>(digest);
    return !digest || EVP_DigestFinal(ended->digest.get(), bytes, nullptr) ? SSL_Ok : SSL_Failed;
}
