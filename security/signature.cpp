/*
 * Checks an RSA signature by recovering the block inside it with the signer's public key and
 * comparing that block, byte for byte, with the one expected for the digest. Both verify() forms
 * hash their input and hand the digest to verifyHash(), which demands a valid signer before it
 * calls decrypt(). Without a certificate from setCert() no check can succeed.
 */
#include "security/signature.h"

#include "platform/ssl/crypto.h"
#include "security/crypto_context.h"
#include "security/digest.h"

#include <QByteArray>

#include <optional>

namespace {

struct PublicKey {
    // The views own no bytes, so a key must not outlive the certificate data it was read from.
    QByteArrayView modulus;
    QByteArrayView exponent;
};

std::optional<PublicKey> publicKeyOf(const cert_Certificate& certificate)
{
    QByteArrayView der;
    cert_DERInfo sequence, modulus, exponent;
    if (tkt_ExtractCertificatePublicKey(certificate, &der) != SSL_Ok ||
        cert_DERGetInfo(der, 0, &sequence) != SSL_Ok || sequence.tag != DER_Sequence ||
        cert_DERGetInfo(der, sequence.offset, &modulus) != SSL_Ok || modulus.tag != DER_Integer ||
        cert_DERGetInfo(der, modulus.end(), &exponent) != SSL_Ok || exponent.tag != DER_Integer)
        return std::nullopt;

    PublicKey key{modulus.contentIn(der), exponent.contentIn(der)};
    // DER integers are signed, so a modulus with its top bit set carries a zero byte in front. If
    // it stayed, a 2048-bit key would measure 257 bytes and not match its 256-byte signatures.
    if (key.modulus.startsWith('\0'))
        key.modulus = key.modulus.sliced(1);
    return key;
}

/// The block of this size that stands for a SHA-1 digest (RFC 3447, 9.2). Comparing with it leaves
/// none of the slack that parsing a block would.
QByteArray encodedDigest(QByteArrayView digest, qsizetype size)
{
    const QByteArray shortestPadding = QByteArray::fromHex("00 01 FFFFFFFFFFFFFFFF");
    const QByteArray sha1DigestInfo = QByteArray::fromHex("3021300906052B0E03021A05000414");
    const QByteArray tail = '\0' + sha1DigestInfo + digest.toByteArray();
    // For a 256-byte block the tail takes 1 + 15 + 20 = 36 bytes, and FF fills the front up to
    // 220. A size below 46 gives a result longer than the block, so the comparison in decrypt()
    // fails.
    return shortestPadding.leftJustified(size - tail.size(), '\xFF') + tail;
}

} // namespace

J2ME_SEC_Signature::J2ME_SEC_Signature(const char* bytes, int len, int mode, int algorithm)
    : J2ME_SEC_Base64String(bytes, len, mode), algorithm(algorithm)
{}

void J2ME_SEC_Signature::setCert(const J2ME_SEC_Certificate& cert)
{
    signer = std::make_unique<J2ME_SEC_Certificate>(cert);
}

int J2ME_SEC_Signature::getCert(std::unique_ptr<J2ME_SEC_Certificate>& out) const
{
    if (!signer)
        return BadSigner;
    out = std::make_unique<J2ME_SEC_Certificate>(*signer);
    return Ok;
}

int J2ME_SEC_Signature::verify(const char* jarPath)
{
    std::unique_ptr<J2ME_SEC_String> digest;
    return J2ME_SEC_SHA1(digest, jarPath, nullptr, 0) == 0 ? verifyHash(digest) : NoDigest;
}

int J2ME_SEC_Signature::verify(const J2ME_SEC_String& data)
{
    std::unique_ptr<J2ME_SEC_String> digest;
    const bool digested = J2ME_SEC_SHA1(digest, data.data.get(), data.length, nullptr, 0) == 0;
    return digested ? verifyHash(digest) : NoDigest;
}

int J2ME_SEC_Signature::verifyHash(const std::unique_ptr<J2ME_SEC_String>& digest)
{
    if (algorithm != kRsaWithSha1)
        return UnknownAlgorithm;
    if (!ensureDecoded())
        return Invalid;
    // Dates count here, unlike in decrypt(), which asks only for a certificate that can be parsed.
    if (!signer || signer->isValid(/*ignoreDates=*/0) != J2ME_SEC_Certificate::Ok)
        return BadSigner;

    std::unique_ptr<J2ME_SEC_String> signedDigest;
    return digest && decrypt(signedDigest) == Ok && *signedDigest == *digest ? Ok : Invalid;
}

int J2ME_SEC_Signature::decrypt(std::unique_ptr<J2ME_SEC_String>& decoded)
{
    if (!signer || signer->ensureParsed() != J2ME_SEC_Certificate::Ok)
        return BadSigner;
    const auto key = publicKeyOf(*signer->record());
    if (!key)
        return BadSigner;
    // Decoding comes first because `length` must count raw bytes, not base64 text: 256 bytes are
    // 344 characters as text.
    if (!ensureDecoded() || length != key->modulus.size())
        return Invalid;

    const J2ME_SEC_CryptoContext context;
    QByteArray block(length, '\0');
    if (crypto_RSAPublicDecrypt(context.ssl(), context.tls(), key->modulus, key->exponent, view(),
                                block.data()) != SSL_Ok)
        return Invalid;

    const QByteArray digest = block.right(kSha1Size);
    // Rebuilding the block from its own last bytes tests everything in front of them; `decoded` is
    // set only after that.
    if (block != encodedDigest(digest, block.size()))
        return Invalid;
    decoded = std::make_unique<J2ME_SEC_String>(digest);
    return Ok;
}

bool J2ME_SEC_Signature::ensureDecoded()
{
    return mode != CIPHER || translate() == J2ME_SEC_Base64String::Ok;
}
