#include "security/cert_path.h"
#include "security/device_id.h"
#include "security/signature.h"
#include "tests/support/certificates.h"
#include "tests/support/phone_test.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <gmock/gmock.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cerrno>

namespace plix::test {
namespace {

using Parsed = J2ME_SEC_Certificate;
using StringPtr = std::unique_ptr<J2ME_SEC_String>;

Parsed load(const QByteArray& der, int pathNo = 0, int certNo = 0)
{
    return {der, static_cast<int>(der.size()), Parsed::PLAIN, pathNo, certNo};
}

Parsed withExtension(const Extension& extension)
{
    return load(makeRoot({.extensions = {extension}}).der);
}

TEST(Certificates, GiveThePartsOfBothNames)
{
    const Certificate root = makeRoot({.subject = "O=Issuer"});
    const QByteArray text =
        issueCertificate(root, {.subject = "C=FI;ST=Lappi;L=Kittilä;O=Org;OU=Unit;CN=Two\nlines"})
            .der.toBase64();
    Parsed certificate(text, static_cast<int>(text.size()), Parsed::CIPHER, 0, 0);

    StringPtr value;
    ASSERT_EQ(certificate.getStateProvince(value, 0), 0);
    EXPECT_EQ(value->text(), "Lappi");
    EXPECT_EQ(certificate.getOrganization(value, 1), 0);
    EXPECT_EQ(value->text(), "Issuer");
    EXPECT_EQ(certificate.getCommom(value, 1), 0);
    EXPECT_EQ(value->text(), "Issuer") << "a missing part leaves the string alone";
    EXPECT_EQ(certificate.getOidValue(7, value, 0), 2);
    EXPECT_EQ(certificate.subjectText(), "C=FI;L=Kittilä;O=Org;OU=Unit;CN=Two lines");

    certificate.translate();
    EXPECT_EQ(certificate.getSubjectDN(value), 2) << "the parsed bytes are gone";
}

TEST(Certificates, GiveASubjectLineWhoseValuesAddNoPart)
{
    const Certificate root = makeRoot();
    Parsed certificate = load(issueCertificate(root, {.subject = "O=Cheap\\;O=Bank;CN=a\\;b"}).der);
    StringPtr value;
    ASSERT_EQ(certificate.getOrganization(value, 0), 0);
    EXPECT_EQ(value->text(), "Cheap;O=Bank") << "the value itself is kept";
    EXPECT_EQ(certificate.subjectText(), "C=;L=;O=Cheap,O=Bank;OU=;CN=a,b");
}

TEST(Certificates, AreValidOnlyBetweenTheirDates)
{
    const struct {
        int from, until, result;
    } cases[] = {{-1, 1, 0}, {-30000, 50000, 0}, {-2, -1, 4}, {1, 2, 4}, {1, -1, 4}};
    for (const auto& [from, until, result] : cases) {
        Parsed certificate = load(makeRoot({.validFromDay = from, .validUntilDay = until}).der);
        EXPECT_EQ(certificate.isValid(0), result) << from << " to " << until;
        EXPECT_EQ(certificate.isValid(1), 0);
    }

    // From before 1970 until after 2038.
    Parsed certificate = load(makeRoot({.validFromDay = -30000, .validUntilDay = 10000}).der);
    unsigned long notBefore = 1;
    unsigned long notAfter = 0;
    EXPECT_EQ(certificate.getValidDate(&notBefore, &notAfter), 2);
    ASSERT_EQ(certificate.parseCertificate(), 0);
    EXPECT_EQ(certificate.getValidDate(&notBefore, &notAfter), 0);
    EXPECT_EQ(notBefore, 0U);
    EXPECT_NEAR(notAfter, QDateTime::currentDateTimeUtc().addDays(10000).toSecsSinceEpoch(), 600);
}

TEST(Certificates, DoNotParseWhenCutShortExtendedOrNotUnderstood)
{
    const QByteArray der = makeRoot().der;
    for (const QByteArray& bytes : {QByteArray(), der.first(1), der.chopped(1), der + '\0'})
        EXPECT_EQ(load(bytes).isValid(1), 2) << bytes.size();

    const std::pair<Extension, int> cases[] = {
        {{"1.2.3.4", "DER:00"}, 0},
        {{"1.2.3.4", "critical,DER:00"}, 2},
        {{"basicConstraints", "DER:0500"}, 2},
        {{"extendedKeyUsage", "critical,codeSigning"}, 0},
        {{"extendedKeyUsage", "critical,serverAuth"}, 2},
    };
    for (const auto& [extension, result] : cases)
        EXPECT_EQ(withExtension(extension).isValid(0), result) << extension.value.data();
}

TEST(Certificates, MayDemandADomain)
{
    const std::pair<const char*, int> cases[] = {
        {"DER:01", DomainType::Manufacturer},
        {"critical,DER:02", DomainType::ThirdParty},
        {"DER:03", DomainType::Operator},
        {"DER:0101", DomainType::Operator},
    };
    for (const auto& [value, type] : cases) {
        EXPECT_EQ(withExtension({kTargetDomainOid, value}).getTargetDomain(DomainType::Operator),
                  type)
            << value;
    }
}

TEST(Certificates, OnlyASelfSignedOnePassesAsARoot)
{
    const Certificate root = makeRoot();
    Parsed own = load(root.der);
    Parsed issued = load(issueCertificate(root).der);
    EXPECT_EQ(J2ME_SEC_VerifyRootCert(&own), 3) << "not parsed yet";
    own.parseCertificate();
    issued.parseCertificate();
    EXPECT_EQ(J2ME_SEC_VerifyRootCert(&own), 0);
    EXPECT_EQ(J2ME_SEC_VerifyRootCert(&issued), 3);
}

TEST(CertificatePaths, KeepChainsAscendingAndPositionsDescending)
{
    J2ME_SEC_CertPath paths(1);
    for (const auto& [chain, position] : {std::pair{5, 0}, {1, 0}, {3, 0}, {0, 0}, {1, 2}, {1, 1}})
        EXPECT_EQ(paths.addCert(load("x", chain, position)), 0);
    for (const auto& [chain, position] : {std::pair{0, 0}, {1, 1}, {-1, 0}})
        EXPECT_EQ(paths.addCert(load("x", chain, position)), 2);

    QString layout;
    for (const auto* path = &paths; path; path = path->nextPath.get()) {
        layout += QString("%1:").arg(path->pathNo);
        for (const Parsed* link = path->first.get(); link; link = link->next.get())
            layout += QString::number(link->certNo);
        layout += ' ';
    }
    EXPECT_EQ(layout, "0:0 1:210 3:0 5:0 ");
}

class Signatures : public testing::Test {
protected:
    /// The signer's private-key operation on a block, without any padding.
    [[nodiscard]] QByteArray signBlock(const QByteArray& block) const
    {
        const std::shared_ptr<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new(m_signer.key.get(), nullptr),
                                                    EVP_PKEY_CTX_free);
        unsigned char out[128];
        std::size_t size = sizeof out;
        EXPECT_TRUE(EVP_PKEY_sign_init(context.get()) == 1 &&
                    EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_NO_PADDING) == 1 &&
                    EVP_PKEY_sign(context.get(), out, &size,
                                  reinterpret_cast<const unsigned char*>(block.data()),
                                  static_cast<std::size_t>(block.size())) == 1);
        return QByteArrayView::fromArray(out).toByteArray();
    }

    static int check(const QByteArray& bytes, const Certificate& signer, int algorithm = 2)
    {
        J2ME_SEC_Signature signature(bytes, static_cast<int>(bytes.size()), Parsed::PLAIN,
                                     algorithm);
        signature.setCert(load(signer.der));
        return signature.verify(J2ME_SEC_String("data"));
    }

    const Certificate m_signer = makeRoot();
};

TEST_F(Signatures, EveryByteOfThePaddingCounts)
{
    const QByteArray tail = QByteArray::fromHex("00 3021300906052B0E03021A05000414") +
                            QCryptographicHash::hash("data", QCryptographicHash::Sha1);
    const QByteArray head = QByteArray::fromHex("0001");
    const QByteArray good = head + QByteArray(90, '\xFF') + tail;
    ASSERT_EQ(check(signBlock(good), m_signer), 0);

    for (qsizetype i = 0; i < good.size(); ++i) {
        QByteArray block = good;
        block[i] = char(block[i] ^ 2);
        EXPECT_EQ(check(signBlock(block), m_signer), 3) << "byte " << i;
    }
    const QByteArray withSlack = head + QByteArray(8, '\xFF') + tail + QByteArray(82, 'x');
    EXPECT_EQ(check(signBlock(withSlack), m_signer), 3);
}

TEST_F(Signatures, EachOtherFaultHasItsCode)
{
    const QByteArray good = signatureOf("data", m_signer);
    EXPECT_EQ(check(good, m_signer, 1), 4);
    for (const QByteArray& bytes : {QByteArray(), '\0' + good, QByteArray(128, '\xFF')})
        EXPECT_EQ(check(bytes, m_signer), 3);

    const Certificate expired = makeRoot({.validFromDay = -2, .validUntilDay = -1});
    EXPECT_EQ(check(signatureOf("data", expired), expired), 5);
    const Certificate weak = makeRoot({.keyBits = 512});
    EXPECT_EQ(check(signatureOf("data", weak), weak), 3);

    J2ME_SEC_Signature withoutSigner(good, 128, Parsed::PLAIN, 2);
    EXPECT_EQ(withoutSigner.verify(J2ME_SEC_String("data")), 5);
    EXPECT_EQ(withoutSigner.verify("/no/such/file"), 2);
}

class DeviceId : public PhoneTest {
protected:
    ~DeviceId() override { qon_otp_deinit(); }

    unsigned char m_id[kDeviceIdSize] = {};
    int m_error = -1;
};

TEST_F(DeviceId, IsReadFromTheFactoryArea)
{
    putFile(path("/dev/mtd1"), "HANDSET1 and more");
    ASSERT_EQ(qon_security_init(), 0);
    QFile::remove(path("/dev/mtd1"));
    EXPECT_EQ(qon_otp_init(), 0) << "the device is open already";
    EXPECT_EQ(qon_security_getuniqueid(m_id, nullptr), -1);
    EXPECT_EQ(qon_security_getuniqueid(m_id, &m_error), 0);
    EXPECT_EQ(m_error, 0);
    EXPECT_EQ(QByteArrayView::fromArray(m_id).toByteArray(), "HANDSET1");

    for (const int region : {-1, 1, 6}) {
        EXPECT_EQ(qon_otp_read(m_id, region, &m_error), -1);
        EXPECT_EQ(m_error, EINVAL);
    }
    EXPECT_EQ(qon_otp_deinit(), 0);
    EXPECT_EQ(qon_otp_deinit(), 0);
    EXPECT_EQ(qon_otp_read(m_id, 0, &m_error), -1);
    EXPECT_EQ(m_error, EBADF);
}

TEST_F(DeviceId, IsUnavailableWithoutAWholeRegion)
{
    const QString device = path("/dev/mtd1");
    EXPECT_EQ(qon_security_init(), -1);
    for (const char* image : {"", "HANDSET"}) {
        putFile(device, image);
        EXPECT_EQ(qon_security_init(), -1);
    }

    putFile(device, "HANDSET1");
    ASSERT_EQ(qon_security_init(), 0);
    QFile::resize(device, 7);
    EXPECT_EQ(qon_security_getuniqueid(m_id, &m_error), -1);
    EXPECT_EQ(m_error, EIO);

    qon_security_deinit();
    ASSERT_TRUE(QFile::remove(device) && QFile::link("/dev/zero", device));
    EXPECT_EQ(qon_security_init(), -1) << "a real device that knows no OTP requests";
}

} // namespace
} // namespace plix::test
