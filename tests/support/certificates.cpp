#include "tests/support/certificates.h"

#include "platform/base/phone_path.h"
#include "platform/sim/certificate_store.h"
#include "platform/ssl/support.h"
#include "tests/support/files.h"

#include <QFile>

#include <gtest/gtest.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <cstdint>

namespace plix::test {
namespace {

using uqx::Owned;
using uqx::unsignedBytes;

unsigned char* writableBytes(QByteArray& bytes)
{
    return reinterpret_cast<unsigned char*>(bytes.data());
}

/// The parts of a subject in the form of kRootName, where "\\;" stands for a ";" within a value.
QByteArrayList subjectParts(const QByteArray& subject)
{
    QByteArrayList parts;
    for (const QByteArray& piece : subject.split(';')) {
        if (parts.isEmpty() || !parts.last().endsWith('\\')) {
            parts << piece;
            continue;
        }
        parts.last().chop(1);
        parts.last() += ';' + piece;
    }
    return parts;
}

void setSubject(X509* certificate, const QByteArray& subject)
{
    for (const QByteArray& part : subjectParts(subject)) {
        const QByteArray label = part.first(part.indexOf('='));
        const QByteArray value = part.sliced(label.size() + 1);
        EXPECT_TRUE(X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), label,
                                               MBSTRING_UTF8, unsignedBytes(value),
                                               static_cast<int>(value.size()), -1, 0));
    }
}

void addExtension(X509* certificate, const Extension& text)
{
    const Owned<X509_EXTENSION, X509_EXTENSION_free> extension(
        X509V3_EXT_nconf(nullptr, nullptr, text.name, text.value));
    ASSERT_TRUE(extension && X509_add_ext(certificate, extension.get(), -1)) << text.name.data();
}

QByteArray derOf(X509* certificate)
{
    QByteArray der(i2d_X509(certificate, nullptr), '\0');
    unsigned char* position = writableBytes(der);
    i2d_X509(certificate, &position);
    return der;
}

/// Self-signed when there is no issuer.
Certificate make(const Certificate* issuer, const CertificateOptions& options, const char* subject)
{
    static long serial = 0;
    const std::shared_ptr<EVP_PKEY> key(EVP_RSA_gen(static_cast<unsigned>(options.keyBits)),
                                        EVP_PKEY_free);
    const Owned<X509, X509_free> owner(X509_new());
    X509* const made = owner.get();

    X509_set_version(made, options.extensions.isEmpty() ? X509_VERSION_1 : X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(made), ++serial);
    X509_time_adj_ex(X509_getm_notBefore(made), options.validFromDay, 0, nullptr);
    X509_time_adj_ex(X509_getm_notAfter(made), options.validUntilDay, 0, nullptr);
    X509_set_pubkey(made, key.get());
    setSubject(made, options.subject.isEmpty() ? QByteArray(subject) : options.subject);
    for (const Extension& extension : options.extensions)
        addExtension(made, extension);

    const auto parent = issuer ? uqx::decodeCertificate(issuer->der) : nullptr;
    X509_set_issuer_name(made, X509_get_subject_name(issuer ? parent.get() : made));
    EXPECT_TRUE(
        X509_sign(made, (issuer ? issuer->key : key).get(), EVP_get_digestbyname(options.digest)));
    return {derOf(made), key};
}

void appendTo(const QString& path, const QByteArray& lines)
{
    putFile(path, (QFile::exists(path) ? contentOf(path) : QByteArray()) + lines);
}

} // namespace

Certificate makeRoot(CertificateOptions options)
{
    return make(nullptr, options, kRootName);
}

Certificate issueCertificate(const Certificate& issuer, CertificateOptions options)
{
    return make(&issuer, options, kSignerName);
}

Certificate issueAuthority(const Certificate& issuer, CertificateOptions options)
{
    options.extensions << Extension{"basicConstraints", "critical,CA:TRUE"}
                       << Extension{"keyUsage", "critical,keyCertSign"};
    return make(&issuer, options, "O=Test Trust;CN=Test Authority");
}

void addToDevicePolicy(const Certificate& root, int domainType)
{
    appendTo(uqx::environmentText("J2ME_POLICY_DIR") + "/.policy/_devdomain.txt",
             "domain: test\ntype: " + QByteArray::number(domainType) +
                 "\nrootcert: " + root.der.toBase64() + "\n\n");
    QFile::remove(uqx::environmentText("J2ME_SECURITY_DIR") + "/.policy/._policy.txt");
}

void addToSim(const Certificate& root, int domainType)
{
    ASSERT_TRUE(domainType == DomainType::Operator || domainType == DomainType::SimThirdParty);
    unsigned long time = 0;
    TAPI_SIM_GetCertificateRefreshTime(&time);
    const auto entryType =
        domainType == DomainType::Operator ? TAPI_SIM_OperatorRoot : TAPI_SIM_ThirdPartyRoot;
    EXPECT_TRUE(uqx::addSimCertificate(entryType, root.der) &&
                uqx::setSimRefreshTime(static_cast<std::uint32_t>(time + 1)));
}

QByteArray signatureOf(const QByteArray& bytes, const Certificate& signer)
{
    const Owned<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
    QByteArray signature(EVP_PKEY_get_size(signer.key.get()), '\0');
    auto size = static_cast<std::size_t>(signature.size());
    EXPECT_TRUE(EVP_DigestSignInit(context.get(), nullptr, EVP_sha1(), nullptr, signer.key.get()) &&
                EVP_DigestSign(context.get(), writableBytes(signature), &size, unsignedBytes(bytes),
                               static_cast<std::size_t>(bytes.size())));
    return signature;
}

void signSuite(const QString& jadPath, const QString& jarPath, const QList<Certificate>& chain)
{
    QByteArray lines =
        "MIDlet-Jar-RSA-SHA1: " + signatureOf(contentOf(jarPath), chain.first()).toBase64() + '\n';
    for (int position = 1; const Certificate& certificate : chain) {
        lines += "MIDlet-Certificate-1-" + QByteArray::number(position++) + ": " +
                 certificate.der.toBase64() + '\n';
    }
    appendTo(jadPath, lines);
}

void signForDomain(const QString& jadPath, const QString& jarPath, int domainType)
{
    const Certificate root = makeRoot();
    if (domainType == DomainType::SimThirdParty)
        addToSim(root, domainType);
    else
        addToDevicePolicy(root, domainType);
    signSuite(jadPath, jarPath, {issueCertificate(root)});
}

} // namespace plix::test
