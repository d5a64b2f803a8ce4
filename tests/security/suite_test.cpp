/*
 * Signs MIDlet suites, has J2ME_SEC_Suite verify them and compares the result code, the domain and
 * the starting levels. A test typically enters a root in the policy, issues a chain from it and
 * passes that to verifySigned, which writes, signs and verifies the files. These stay in place, so
 * a test can edit them and verify again, or set force to have them treated as a factory suite.
 * Roots entered in the policy stay there for the rest of the test.
 */
#include "package/suite_properties.h"
#include "security/certificate.h"
#include "security/suite.h"
#include "tests/security/levels.h"
#include "tests/support/certificates.h"
#include "tests/support/phone_test.h"
#include "tests/support/suite_builder.h"

#include <QDateTime>
#include <QFile>
#include <QThread>

#include <gmock/gmock.h>

#include <optional>

namespace plix::test {
namespace {

using Chain = QList<Certificate>;
using testing::Each;

// In the level arrays kHttp is at index 2, kPush at 10 and kSimToolkit at 24.
const QString kHttp = "javax.microedition.io.Connector.http";
const QString kPush = "javax.microedition.io.PushRegistry";
const QString kSimToolkit = "javax.microedition.apdu.sat";

const CertificateOptions kExpired = {.validFromDay = -2, .validUntilDay = -1};

// The suite is given pointers to both property sets and to the path, and its getters run after
// verify has returned. These are therefore members, declared before m_suite so that it is
// destroyed first.
class Authentication : public PhoneTest {
protected:
    void write(const SuiteBuilder& builder = {}) { m_files = builder.writeTo(scratch("offer")); }

    /// Verifies the files as they stand, and keeps the verifier.
    int verify(int force = 0)
    {
        // The old suite goes before the property sets it points to are replaced. Both sets are
        // read from the files again each time, so an edited file counts but a change made in m_jad
        // is lost.
        m_suite.reset();
        EXPECT_EQ(m_jad.emplace().parseFile(m_files.jad), 0);
        EXPECT_EQ(m_manifest.emplace().parseManifestContent(QString::fromLatin1(
                      outputOf({"unzip", "-p", m_files.jar, "META-INF/MANIFEST.MF"}))),
                  0);
        m_jarPath = m_files.jar.toUtf8();
        return m_suite.emplace(&*m_jad, &*m_manifest, m_jarPath.constData()).verify(force);
    }

    // The chain runs from the signer up through its issuers, normally without the root, which the
    // policy supplies.
    int verifySigned(const Chain& chain, const SuiteBuilder& builder = {}, int force = 0)
    {
        write(builder);
        signSuite(m_files.jad, m_files.jar, chain);
        return verify(force);
    }

    static Certificate trustedRoot(const CertificateOptions& options = {},
                                   int type = DomainType::ThirdParty)
    {
        const Certificate root = makeRoot(options);
        addToDevicePolicy(root, type);
        return root;
    }

    // The suite is not signed again. A text that is not found changes nothing and raises no
    // failure.
    void editJad(const QByteArray& from, const QByteArray& to) const
    {
        putFile(m_files.jad, contentOf(m_files.jad).replace(from, to));
    }

    QByteArray name(auto getter)
    {
        char buffer[J2ME_SEC_Suite::kNameSize];
        EXPECT_EQ(((*m_suite).*getter)(buffer), 0);
        return buffer;
    }

    std::vector<char> levels(auto getter)
    {
        // An entry that the getter leaves unwritten stays '?' and fails the comparison.
        std::vector<char> buffer(50, '?');
        EXPECT_EQ(((*m_suite).*getter)(buffer.data()), 0);
        return buffer;
    }

    QByteArray domainName() { return name(&J2ME_SEC_Suite::getDomainName); }
    std::vector<char> startingLevels() { return levels(&J2ME_SEC_Suite::getDefault); }

    SuiteFiles m_files;
    QByteArray m_jarPath;
    std::optional<J2ME_PLIX_SuiteProperties> m_jad;
    std::optional<J2ME_PLIX_SuiteProperties> m_manifest;
    std::optional<J2ME_SEC_Suite> m_suite;
};

TEST_F(Authentication, AnUnsignedSuiteIsUntrustedUnlessItComesFromTheFactory)
{
    // An unsigned suite passes even though it requires an unknown permission, for which a signed
    // one fails with 7.
    write({.attributes = {{"MIDlet-Permissions", "no.such.permission"}}});
    ASSERT_EQ(verify(), 0);
    EXPECT_EQ(m_suite->isTrusted(), 0);
    EXPECT_EQ(domainName(), "Untrusted");
    EXPECT_EQ(name(&J2ME_SEC_Suite::getDomainCA), "");
    EXPECT_THAT(startingLevels(), testing::ElementsAreArray(J2ME_SEC_Permission(4).current));
    std::vector<char> masks(50, 0x1D);
    masks[0] = masks[1] = NEVER;
    EXPECT_EQ(levels(&J2ME_SEC_Suite::getPerm), masks);
    EXPECT_EQ(m_suite->verifyJAD(), 7);

    // A factory suite gets ALLOW for all 50 permissions, even for 0, 1 and 24, which the
    // Manufacturer defaults refuse.
    ASSERT_EQ(verify(/*force=*/1), 0);
    EXPECT_EQ(m_suite->isTrusted(), 1);
    EXPECT_EQ(domainName(), "Manufacturer");
    EXPECT_THAT(startingLevels(), Each(ALLOW));

    EXPECT_EQ(J2ME_SEC_Suite(nullptr, &*m_manifest, "a.jar").verify(0), 0);
    EXPECT_EQ(J2ME_SEC_Suite(&*m_jad, nullptr, "a.jar").verify(0), -1);
}

TEST_F(Authentication, AGoodChainGivesItsDomainAndOnlyWhatTheSuiteAsksFor)
{
    const struct {
        decltype(addToSim)* trust;
        int type;
        const char* domain;
        char level, simToolkit;
    } cases[] = {
        {addToDevicePolicy, DomainType::Manufacturer, "Manufacturer", ALLOW, NEVER},
        {addToDevicePolicy, DomainType::Operator, "Operator", ALLOW, ALLOW},
        {addToDevicePolicy, DomainType::ThirdParty, "Trusted Third Party", SESSION, NEVER},
        {addToSim, DomainType::Operator, "Operator", ALLOW, ALLOW},
        {addToSim, DomainType::SimThirdParty, "Trusted Third Party", SESSION, NEVER},
    };
    // The lists of both files count, and the empty entries and the unknown optional name must do
    // no harm. The SIM toolkit is merely optional, so a domain that refuses it still accepts the
    // suite.
    const SuiteBuilder builder = {
        .jadAttributes = {{"MIDlet-Permissions-Opt", "no.such.permission," + kSimToolkit}},
        .manifestAttributes = {{"MIDlet-Permissions", kHttp + " ,, " + kPush}}};

    // The roots pile up and share one name, so each chain must also get past the wrong ones.
    for (const auto& [trust, type, domain, level, simToolkit] : cases) {
        SCOPED_TRACE(type);
        const Certificate root = makeRoot();
        trust(root, type);
        ASSERT_EQ(verifySigned({issueCertificate(root)}, builder), 0);

        std::vector<char> expected(50, NEVER);
        expected[2] = expected[10] = level;
        expected[24] = simToolkit;
        EXPECT_EQ(startingLevels(), expected);
        EXPECT_EQ(m_suite->isTrusted(), 1);
        EXPECT_EQ(domainName(), domain);
        EXPECT_EQ(name(&J2ME_SEC_Suite::getDomainCA), kRootName);
        EXPECT_EQ(name(&J2ME_SEC_Suite::getSignerName), kSignerName);
        // The name can be read once: this second call also returns 0 but gives an empty text.
        EXPECT_EQ(name(&J2ME_SEC_Suite::getSignerName), "");
    }
}

TEST_F(Authentication, AcceptsASuiteSignedWithTheOpensslCommand)
{
    write();
    const auto openssl = [this](const QString& arguments) {
        return outputOf(("openssl " + arguments).split(' '), scratch("offer"));
    };
    const auto issue = [&](const QString& name, const QString& options) {
        openssl(QString("req -x509 -nodes -days 9000 -keyout %1.key -out %1.pem -subj /O=%1 %2")
                    .arg(name, options));
        return openssl("x509 -outform DER -in " + name + ".pem");
    };
    // Each call needs the key and certificate files of its issuer, so the order is fixed. The
    // 1024-bit key and the SHA-1 certificate are accepted, unlike the 512 bits and the MD5 that
    // EveryLinkOfTheChainMustHold tries.
    const QByteArray root = issue("root", "-newkey rsa:2048 -sha256");
    const QByteArray middle =
        issue("middle", "-newkey rsa:1024 -sha256 -CA root.pem -CAkey root.key");
    const QByteArray signer =
        issue("signer", "-newkey rsa:2048 -sha1 -CA middle.pem -CAkey middle.key -addext "
                        "extendedKeyUsage=critical,codeSigning");

    addToDevicePolicy({root, nullptr}, DomainType::Operator);
    // In 1-2 the first number is the chain and the second the place in it, counted from the
    // signer.
    putFile(m_files.jad, contentOf(m_files.jad) + "MIDlet-Certificate-1-1: " + signer.toBase64() +
                             "\nMIDlet-Certificate-1-2: " + middle.toBase64() +
                             "\nMIDlet-Jar-RSA-SHA1: " +
                             openssl("dgst -sha1 -sign signer.key chess.jar").toBase64() + '\n');
    ASSERT_EQ(verify(), 0);
    EXPECT_EQ(name(&J2ME_SEC_Suite::getSignerName), "C=;L=;O=signer;OU=;CN=");

    unsigned long notBefore = 0;
    unsigned long notAfter = 0;
    ASSERT_EQ(m_suite->getValidDate(&notBefore, &notAfter), 0);
    EXPECT_NEAR(notBefore, QDateTime::currentSecsSinceEpoch(), 600);
    EXPECT_NEAR(notAfter - notBefore, 9000 * 86400, 5);
}

TEST_F(Authentication, TheSignatureMustBeTheSignersOwnOfThisVeryJar)
{
    const Certificate root = trustedRoot();
    const Certificate signer = issueCertificate(root);
    // The certificate is in order, but the JAR is signed with the root's key instead of the
    // signer's.
    EXPECT_EQ(verifySigned({{signer.der, root.key}}), 6);

    ASSERT_EQ(verifySigned({signer}), 0);
    // A decoder that skipped characters outside Base64 would still find the good signature behind
    // these.
    editJad("SHA1: ", "SHA1: \xC3\xA4??");
    EXPECT_EQ(verify(), 6);

    ASSERT_EQ(verifySigned({signer}), 0);
    // The JAR gets other contents while the descriptor keeps the former signature. After the
    // failure the suite hands out no levels, and getDefault answers 7.
    SuiteBuilder{.padding = 1, .withJad = false}.writeTo(scratch("offer"));
    EXPECT_EQ(verify(), 6);
    PermissionArray none;
    EXPECT_EQ(m_suite->getDefault(none), 7);
    EXPECT_EQ(verify(/*force=*/1), 0) << "a factory suite's signature is not examined";

    editJad("MIDlet-Certificate-", "Certificate-");
    EXPECT_EQ(verify(), 8);
}

TEST_F(Authentication, EveryLinkOfTheChainMustHold)
{
    const Certificate root = trustedRoot();
    const auto signedThrough = [](const Chain& issuers) {
        // The signer is issued by the first in the list, so the issuers must run from the lowest
        // authority to the highest.
        return Chain{issueCertificate(issuers.first())} + issuers;
    };
    const auto intermediate = [&](const QList<Extension>& extensions) {
        return issueCertificate(root, {.extensions = extensions});
    };
    const Certificate authority = issueAuthority(root);
    // A path length of 0 lets this authority issue signers but no further authorities.
    const Certificate lastAuthority = intermediate({{"basicConstraints", "CA:TRUE,pathlen:0"}});
    const Certificate plainSigner = issueCertificate(root);
    const CertificateOptions manufacturer = {.extensions = {{kTargetDomainOid, "DER:01"}}};

    // A result of 5 means that the chain does not hold, and 12 that a certificate in it has
    // expired. A root that shares the trusted one's name but not its key is no match.
    const std::tuple<const char*, Chain, int> cases[] = {
        {"two authorities", signedThrough({issueAuthority(authority), authority}), 0},
        {"missing link", {issueCertificate(authority)}, 5},
        {"missing middle", {issueCertificate(issueAuthority(authority)), authority}, 5},
        {"unknown root", {issueCertificate(makeRoot({.subject = "O=Other"}))}, 5},
        {"root of the same name", {issueCertificate(makeRoot())}, 5},
        {"signer as issuer", {issueCertificate(plainSigner, manufacturer), plainSigner}, 5},
        {"not a CA", signedThrough({intermediate({{"basicConstraints", "CA:FALSE"}})}), 5},
        {"key not for certificates",
         signedThrough(
             {intermediate({{"basicConstraints", "CA:TRUE"}, {"keyUsage", "digitalSignature"}})}),
         5},
        {"within the path length", signedThrough({lastAuthority}), 0},
        {"beyond it", signedThrough({issueAuthority(lastAuthority), lastAuthority}), 5},
        {"MD5", {issueCertificate(root, {.digest = "MD5"})}, 5},
        {"weak key", signedThrough({issueAuthority(root, {.keyBits = 512})}), 5},
        {"expired authority", signedThrough({issueAuthority(root, kExpired)}), 12},
        {"expired signer", {issueCertificate(root, kExpired)}, 12},
    };
    for (const auto& [what, chain, result] : cases) {
        EXPECT_EQ(verifySigned(chain), result) << what;
        // This verifies the files just signed. Force excuses the dates, turning 12 into 0, but not
        // a broken chain.
        EXPECT_EQ(verify(/*force=*/1), result == 12 ? 0 : result) << what << ", forced";
    }
}

TEST_F(Authentication, ARootIsHeldToItsOwnDatesAndExtensions)
{
    // The limit in the policy's own root counts too: 0 leaves room for a signer but not for an
    // authority in between.
    const Certificate shallow =
        trustedRoot({.extensions = {{"basicConstraints", "CA:TRUE,pathlen:0"}}});
    const Certificate authority = issueAuthority(shallow);
    EXPECT_EQ(verifySigned({issueCertificate(shallow)}), 0);
    EXPECT_EQ(verifySigned({issueCertificate(authority), authority}), 5);

    const Certificate noAuthority = trustedRoot({.extensions = {{"basicConstraints", "CA:FALSE"}}});
    EXPECT_EQ(verifySigned({issueCertificate(noAuthority)}), 5);
    EXPECT_EQ(verifySigned({issueCertificate(trustedRoot(kExpired))}), 12);
}

TEST_F(Authentication, ARootThatTheDescriptorRepeatsIsNoIntermediate)
{
    // The descriptor may end its chain with the root if the policy holds that very certificate. An
    // equal name is not enough, whether the namesake itself is listed or the trusted root stands
    // behind a signer that the namesake issued.
    const Certificate plain = trustedRoot();
    EXPECT_EQ(verifySigned({issueCertificate(plain), plain}), 0);
    const Certificate namesake = makeRoot();
    EXPECT_EQ(verifySigned({issueCertificate(namesake), namesake}), 5);
    EXPECT_EQ(verifySigned({issueCertificate(namesake), plain}), 5);

    const Certificate shallow =
        trustedRoot({.extensions = {{"basicConstraints", "CA:TRUE,pathlen:0"}}});
    const Certificate authority = issueAuthority(shallow);
    // Counted as an intermediate, the repeated root would exceed its own path length of 0 and this
    // chain would fail. In the next chain the authority does exceed it.
    EXPECT_EQ(verifySigned({issueCertificate(shallow), shallow}), 0);
    EXPECT_EQ(verifySigned({issueCertificate(authority), authority, shallow}), 5);

    const Certificate noAuthority = trustedRoot({.extensions = {{"basicConstraints", "CA:FALSE"}}});
    EXPECT_EQ(verifySigned({noAuthority}), 0) << "it signs the JAR itself and issues nothing";
    EXPECT_EQ(verifySigned({issueCertificate(noAuthority), noAuthority}), 5);
}

TEST_F(Authentication, TheFirstGoodChainWinsAndOtherwiseTheLastAttemptDecides)
{
    const Certificate root = trustedRoot();
    const Certificate authority = issueAuthority(root);
    ASSERT_EQ(verifySigned({issueCertificate(authority), authority}), 0);
    // The good chain becomes number 2 and a broken one takes number 1, so the verifier must go on
    // after a failure.
    editJad("Certificate-1-", "Certificate-2-");
    putFile(m_files.jad, contentOf(m_files.jad) + "MIDlet-Certificate-1-1: AAAA\n");
    EXPECT_EQ(verify(), 0);

    // The descriptor's parser stops at a gap, so this one is made by hand.
    m_jad->certificates.replaceInStrings("2-2:", "2-3:");
    // A suite made here sees the altered list, which the fixture's verify would replace by parsing
    // the file again. With place 2 empty, the authority at place 3 does not complete the chain.
    EXPECT_EQ(J2ME_SEC_Suite(&*m_jad, &*m_manifest, m_jarPath).verify(0), 5);

    EXPECT_EQ(verifySigned({issueCertificate(authority, kExpired), authority}), 12);
    // The files are unchanged, but the attempt with this unrelated root now comes last, and its 5
    // replaces the 12.
    trustedRoot({.subject = "O=Later"});
    EXPECT_EQ(verify(), 5);
}

TEST_F(Authentication, TheSignerMayDemandAnotherDomainThanItsRoots)
{
    // The root's domain would give HTTP the level ALLOW. The signer's extension moves the suite to
    // the third-party domain, where it starts at SESSION.
    const Certificate root = trustedRoot({}, DomainType::Manufacturer);
    const Certificate signer =
        issueCertificate(root, {.extensions = {{kTargetDomainOid, "DER:02"}}});
    ASSERT_EQ(verifySigned({signer}, {.attributes = {{"MIDlet-Permissions", kHttp}}}), 0);
    EXPECT_EQ(domainName(), "Trusted Third Party");
    EXPECT_EQ(startingLevels()[2], SESSION);
}

// The library keeps the handset's identifier for the life of the process, hence one test.
TEST_F(Authentication, ABoundCertificateWorksOnlyOnItsHandsets)
{
    const Certificate root = trustedRoot();
    const auto boundTo = [&](const QByteArray& entries, const char* flag = "critical,") {
        const Extension binding{kDeviceBindingOid, flag + ("DER:" + entries.toHex())};
        return verifySigned({issueCertificate(root, {.extensions = {binding}})});
    };
    // An entry has 14 bytes and is compared at multiples of 14. So ours is found behind other, at
    // byte 14, but not behind a single dot, and 13 bytes match nothing.
    const QByteArray ours = "HANDSET1......";
    const QByteArray other = "HANDSET2......";

    EXPECT_EQ(boundTo(ours), 5) << "the identifier cannot be read yet";
    putFile(path("/dev/mtd1"), "HANDSET1");
    EXPECT_EQ(boundTo(other), 5);
    // A binding that is not marked critical does not keep the suite off another handset.
    EXPECT_EQ(boundTo(other, ""), 0);
    EXPECT_EQ(boundTo(ours.chopped(1)), 5);
    EXPECT_EQ(boundTo(other + ours.chopped(1)), 5);
    EXPECT_EQ(boundTo('.' + ours), 5);
    // Once read, the identifier no longer needs its file, whereas the failed read at the start was
    // tried again.
    QFile::remove(path("/dev/mtd1"));
    EXPECT_EQ(boundTo(other + ours), 0);
}

TEST_F(Authentication, TheDescriptorMayNotContradictTheManifest)
{
    const Chain chain = {issueCertificate(trustedRoot())};
    for (const char* key : {"MIDlet-Permissions", "MIDlet-Permissions-Opt", "MicroEdition-Profile",
                            "MicroEdition-Configuration", "MIDlet-Description", "MIDlet-Icon",
                            "MIDlet-Info-URL", "MIDlet-Data-Size", "MIDlet-Install-Notify",
                            "MIDlet-Delete-Notify", "MIDlet-Delete-Confirm", "Game-Level"}) {
        EXPECT_EQ(verifySigned(chain,
                               {.jadAttributes = {{key, "1"}}, .manifestAttributes = {{key, "2"}}}),
                  2)
            << key;
    }
    EXPECT_EQ(verifySigned(chain, {.jadAttributes = {{"MIDlet-1", "Chess, , games.Other"}}}), 2);

    const SuiteBuilder oneSided = {
        .jadAttributes = {{"MIDlet-Icon", "a.png"}, {"Game-Level", "1"}, {"MIDlet-2", "B, , b.B"}},
        .manifestAttributes = {{"MIDlet-Data-Size", "5"}}};
    EXPECT_EQ(verifySigned(chain, oneSided), 0);
}

TEST_F(Authentication, ARequiredPermissionMustBeKnownAndGranted)
{
    // Force does not help against an unknown name but overrides the domain's refusal of a known
    // one. The suite stays in the domain of its root and still gets ALLOW for everything.
    const Chain chain = {issueCertificate(trustedRoot())};
    EXPECT_EQ(verifySigned(chain, {.attributes = {{"MIDlet-Permissions", kHttp + "x"}}}), 7);
    EXPECT_EQ(verify(/*force=*/1), 7);
    EXPECT_EQ(verifySigned(chain, {.attributes = {{"MIDlet-Permissions", kSimToolkit}}}), 7);
    EXPECT_EQ(verify(/*force=*/1), 0);
    EXPECT_EQ(domainName(), "Trusted Third Party");
    EXPECT_THAT(startingLevels(), Each(ALLOW));

    // A permission that is also listed as optional may be refused without stopping the suite.
    const SuiteBuilder inBothLists = {.attributes = {{"MIDlet-Permissions", kSimToolkit},
                                                     {"MIDlet-Permissions-Opt", kSimToolkit}}};
    EXPECT_EQ(verifySigned(chain, inBothLists), 0);
}

TEST_F(Authentication, AChangedPolicyFileStopsEverySignedSuite)
{
    write();
    signForDomain(m_files.jad, m_files.jar, DomainType::SimThirdParty);
    ASSERT_EQ(verify(), 0);
    // The first verify has built this file. Raising type 3 to 0 in it leaves the digest behind, so
    // the policy is refused.
    const QString policy = path("/uqxlocal/download/java/.policy/._policy.txt");
    putFile(policy, contentOf(policy).replace("\n3\n", "\n0\n"));
    EXPECT_EQ(verify(), 4);
}

TEST_F(Authentication, ALongNameIsCutToTheBuffer)
{
    // The full name has 274 characters. The buffer takes 255 and the terminator, so the last 19
    // are cut off.
    const QByteArray part(64, 'x');
    const QByteArray subject = "C=FI;L=" + part + ";O=" + part + ";OU=" + part + ";CN=" + part;
    ASSERT_EQ(verifySigned({issueCertificate(trustedRoot(), {.subject = subject})}), 0);
    EXPECT_EQ(name(&J2ME_SEC_Suite::getSignerName), subject.first(255));
}

TEST_F(Authentication, AFloodOfCertificatesDoesNotExhaustTheStack)
{
    // The descriptor lists one chain of 10,000 places and 10,000 chains. A stack of 256 KiB leaves
    // about 26 bytes for each place, too little for a verifier that calls itself for every
    // certificate.
    J2ME_PLIX_SuiteProperties jad;
    const J2ME_PLIX_SuiteProperties manifest;
    jad.jarRsaSha1 = "AAAA";
    for (int n = 1; n <= 10'000; ++n)
        jad.certificates << QString::asprintf("1-%d: A", n) << QString::asprintf("%d-1: A", n);

    const std::unique_ptr<QThread> thread(
        QThread::create([&] { EXPECT_EQ(J2ME_SEC_Suite(&jad, &manifest, "a.jar").verify(0), 5); }));
    // The size must be set before the start, and the wait keeps the local objects alive while the
    // thread uses them.
    thread->setStackSize(256 * 1024);
    thread->start();
    thread->wait();
}

} // namespace
} // namespace plix::test
