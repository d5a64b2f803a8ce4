#pragma once

#include "platform/base/export.h"
#include "platform/ssl/certificate.h"

#include <QByteArrayView>

#include <cstddef>

// RSA and SHA-1. Results are SSLResult values.

/// The limits that apply to keys. It lives inside a TLS context.
struct tkt_SSLContext;

/// A TLS context is memory of the caller's, of this size and aligned as `new` aligns it.
UQX_EXPORT std::size_t TLSContextSize(int options);
/// Prepares that memory. After a success TLSDeleteContext() must be called before it is freed.
UQX_EXPORT int TLSInitContext(void* tls);
UQX_EXPORT void TLSDeleteContext(void* tls);
UQX_EXPORT int tkt_GetSSLPlusContext(void* tls, tkt_SSLContext** ssl);

/// Whether the issuer's key signed the subject certificate. Takes RSA keys from 1024 bits on, with
/// SHA-1 or SHA-256.
UQX_EXPORT int tkt_CheckCertificateSignature(const tkt_SSLContext* ssl,
                                             const cert_Certificate& subject,
                                             const cert_Certificate& issuer, void* tls);

/// The bare public-key operation, which leaves the padding in. The numbers are big-endian; the
/// signature and `output` have the length of the modulus.
UQX_EXPORT int crypto_RSAPublicDecrypt(const tkt_SSLContext* ssl, void* tls, QByteArrayView modulus,
                                       QByteArrayView exponent, QByteArrayView signature,
                                       char* output);

inline constexpr int kSha1Size = 20;

/// A digest under way.
struct sb_Context;

UQX_EXPORT int sb_SHA1Begin(sb_Context** context);
UQX_EXPORT int sb_SHA1Hash(sb_Context* context, QByteArrayView bytes);
/// Frees the context, after writing the kSha1Size bytes of the digest unless `digest` is null.
UQX_EXPORT int sb_SHA1End(sb_Context* context, char* digest);
