/*
 * Drives J2ME_SEC_DomainManager through the files of a simulated phone and compares the domains it
 * ends up with. Each check makes a fresh manager, which loads the internal policy or rebuilds it
 * from the SIM's certificates and the device policy. The internal policy, its digest and its
 * timestamp carry the state from one check to the next, so the tests alter these files, the
 * sources or the SIM's time in between.
 */
#include "platform/sim/certificate_store.h"
#include "security/domain_manager.h"
#include "tests/support/certificates.h"
#include "tests/support/fault_injection.h"
#include "tests/support/phone_test.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>

namespace plix::test {
namespace {

using testing::ElementsAre;

class Policy : public PhoneTest {
protected:
    Policy() { EXPECT_TRUE(uqx::setSimRefreshTime(7)); }

    [[nodiscard]] QByteArray record(int type) const
    {
        return "domain: any\ntype: " + QByteArray::number(type) +
               "\nrootcert: " + m_root.der.toBase64() + '\n';
    }

    /// The types of the domains that a new check can use; its result when that is not 0.
    static QString check()
    {
        J2ME_SEC_DomainManager manager;
        if (const int result = manager.initiate())
            return QString("result %1").arg(result);
        QString types;
        // Domains without a root, such as Untrusted, are left out, so an empty string means a
        // usable list with no root in it.
        for (const auto* domain = manager.list.get(); domain; domain = domain->next.get()) {
            if (domain->rootCert)
                types += QString::number(domain->getType());
        }
        return types;
    }

    /// Leaves an up-to-date internal policy of type 0, then has the sources ask for types 1 and 2.
    void makeRebuildDue(bool throughSim) const
    {
        // An earlier round may have left time 8 and half-written files, so both start afresh. The
        // check must come before the sources change: from then on 0 means a stale policy and 12 a
        // rebuilt one.
        QDir(path("/sim")).removeRecursively();
        QFile::remove(m_internal);
        EXPECT_TRUE(uqx::setSimRefreshTime(7));
        putFile(m_device, record(0));
        EXPECT_EQ(check(), "0");

        putFile(m_device, record(1) + record(2));
        EXPECT_TRUE(throughSim ? uqx::setSimRefreshTime(8) : QFile::remove(m_internal));
    }

    const Certificate m_root = makeRoot();
    const QString m_device = path("/uqxlocal/policy/.policy/_devdomain.txt");
    const QString m_internal = path("/uqxlocal/download/java/.policy/._policy.txt");
    const QString m_digest = path("/uqxlocal/download/java/.policy/._hmac.txt");
    const QString m_timestamp = path("/uqxlocal/download/java/.policy/.timestamp");
};

TEST_F(Policy, TheThreeFilesHaveTheirFormats)
{
    putFile(m_device, "a preface\n" + record(1) + "ignored\ndomain: open\ntype: 4\n");
    ASSERT_EQ(check(), "1");

    const auto levelsOf = [](int type) {
        const J2ME_SEC_Permission permission(type);
        return QByteArray(permission.granted.data(), 50).repeated(2).toBase64();
    };
    QByteArray policy = contentOf(m_internal);
    // The name comes from the certificate, not from the device policy's "any". A domain without a
    // root has no line for it, and the last empty element is what split leaves after the final
    // newline.
    EXPECT_THAT(policy.split('\n'),
                ElementsAre("domain: " + QByteArray(kRootName), "1", "1", levelsOf(1),
                            m_root.der.toBase64(), "", //
                            "domain: Untrusted", "4", "1", levelsOf(4), "", ""));

    for (qsizetype i = 0; i < policy.size(); ++i)
        policy[i] = char(policy[i] ^ "f5GnT8aWq3ZxM6yCk1Pv"[i % 20]);
    EXPECT_EQ(contentOf(m_digest), QCryptographicHash::hash(policy, QCryptographicHash::Sha1));
    EXPECT_EQ(contentOf(m_timestamp).toHex(), "07000000");
    for (const QString& file : {m_internal, m_digest, m_timestamp})
        EXPECT_EQ(statOf(file).st_mode & ACCESSPERMS, 0660U);
    EXPECT_EQ(statOf(QFileInfo(m_internal).path()).st_mode & ACCESSPERMS, 0770U);
}

TEST_F(Policy, SimRootsComeFirstAndALoadedListEqualsTheRebuiltOne)
{
    // The undecodable certificate does not stop the rebuild. It keeps its place as a domain with
    // status 2 and empty name parts.
    ASSERT_TRUE(uqx::addSimCertificate(5, m_root.der) && uqx::addSimCertificate(1, m_root.der) &&
                uqx::addSimCertificate(0, "not a certificate"));
    putFile(m_device, record(0));

    // The device policy is removed after the first pass, so the second can get its type 0 domain
    // from the internal policy alone.
    for (const char* pass : {"rebuilt", "loaded"}) {
        SCOPED_TRACE(pass);
        J2ME_SEC_DomainManager manager;
        ASSERT_EQ(manager.initiate(), 0);
        QStringList seen;
        for (const auto* domain = manager.list.get(); domain; domain = domain->next.get()) {
            seen << QString::asprintf("%d %d %s", domain->getType(), domain->getStatus(),
                                      domain->caName->data.get());
            EXPECT_EQ(domain->permission->granted, J2ME_SEC_Permission(domain->getType()).granted);
        }
        EXPECT_THAT(seen, ElementsAre(QString("3 1 ") + kRootName,
                                      "1 2 C=;L=;O=;OU=;CN=", QString("0 1 ") + kRootName));
        QFile::remove(m_device);
    }
}

TEST_F(Policy, IsRebuiltOnlyWhenMissingOrOlderThanTheSim)
{
    putFile(m_device, record(0));
    EXPECT_EQ(check(), "0");

    putFile(m_device, record(1));
    EXPECT_EQ(check(), "0");
    // Time 6 is older than 7 and changes nothing. As a signed 32-bit number 0x80000000 would be
    // negative and older still, so the rebuild shows that times compare as unsigned.
    ASSERT_TRUE(uqx::setSimRefreshTime(6));
    EXPECT_EQ(check(), "0");
    ASSERT_TRUE(uqx::setSimRefreshTime(0x80000000));
    EXPECT_EQ(check(), "1");

    putFile(m_device, record(2));
    // Losing the SIM does not outdate a policy built with a time. The next one is built without a
    // time, so the check after it rebuilds although no file was removed.
    QDir(path("/sim")).removeRecursively();
    EXPECT_EQ(check(), "1");
    QFile::remove(m_internal);
    EXPECT_EQ(check(), "2");

    putFile(m_device, record(3));
    EXPECT_EQ(check(), "3") << "without a time from the SIM, every check rebuilds";
}

TEST_F(Policy, TamperingLastsUntilTheNextRebuild)
{
    putFile(m_device, record(2));
    ASSERT_EQ(check(), "2");
    const QByteArray genuine = contentOf(m_internal);

    // The type goes from 2 to 0 and the digest no longer fits. A mismatch does not cause a
    // rebuild, so the error stays. A cut or missing digest has the same result even with the
    // genuine policy back.
    putFile(m_internal, QByteArray(genuine).replace("\n2\n", "\n0\n"));
    EXPECT_EQ(check(), "result 1");
    EXPECT_EQ(check(), "result 1");
    putFile(m_internal, genuine);
    putFile(m_digest, contentOf(m_digest).chopped(1));
    EXPECT_EQ(check(), "result 1");
    QFile::remove(m_digest);
    EXPECT_EQ(check(), "result 1");

    ASSERT_TRUE(uqx::setSimRefreshTime(8));
    EXPECT_EQ(check(), "2");
}

TEST_F(Policy, OddDevicePoliciesGiveTheSameDomainsAtEveryCheck)
{
    const QByteArray rootLine = "rootcert: " + m_root.der.toBase64() + '\n';
    // A root behind an empty line is not taken up, and type 4 shows none even when given one. The
    // long line contains "domain: b" but does not start with it, so the root still goes to type 2.
    // One bad type refuses the whole policy, and 4294967296 must not wrap to 0 in 32 bits. The
    // second check of a good text loads what the first one built.
    const std::pair<QByteArray, const char*> cases[] = {
        {record(0) + "domain: rootless\ntype: 1\n" + record(2), "02"},
        {"domain: rootless\ntype: 1\n", ""},
        {"domain: a\ntype: 1\n\n" + rootLine, ""},
        {record(4) + record(1).chopped(1), "1"},
        {"domain: a\ntype: 2\n" + QByteArray(3071, 'x') + "domain: b\n" + rootLine, "2"},
        {"", "result -1"},
        {record(0) + "domain: a\n" + rootLine, "result -1"},
        {record(5), "result -1"},
        {record(-1), "result -1"},
        {"domain: a\ntype: operator\n" + rootLine, "result -1"},
        {"domain: a\ntype: 4294967296\n" + rootLine, "result -1"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.left(40).data());
        QFile::remove(m_internal);
        putFile(m_device, text);
        EXPECT_EQ(check(), expected);
        EXPECT_EQ(check(), expected);
    }
}

TEST_F(Policy, AShortOrOutOfRangeInternalRecordIsRefused)
{
    // The levels must decode to 100 bytes, and AAAA gives 3. Types end at 4, so 5 is refused as
    // well.
    const QByteArray levels = QByteArray(100, '\0').toBase64();
    const std::pair<QByteArray, int> cases[] = {
        {"domain: a\n4\n1\n" + levels, 0}, {"domain: a\n5\n1\n" + levels, 2},
        {"domain: a\n4\n1\nAAAA", 2},      {"domain: a\n4\n", 2},
        {"dom\n4\n1\n" + levels, 2},       {"", 2},
    };
    for (const auto& [text, status] : cases) {
        J2ME_SEC_String record(text);
        EXPECT_EQ(J2ME_SEC_Domain(record, 2).status, status) << text.data();
    }
}

TEST_F(Policy, NeedsBothDirectories)
{
    for (const char* variable : {"J2ME_POLICY_DIR", "J2ME_SECURITY_DIR"}) {
        const QByteArray usual = qgetenv(variable);
        // The padding is slashes, so the directory stays the same and just the length counts: 232
        // characters work and 233 fail.
        for (const QByteArray& value : {QByteArray(), usual.leftJustified(233, '/')}) {
            qputenv(variable, value);
            EXPECT_EQ(check(), "result -1") << variable;
        }
        qputenv(variable, usual.leftJustified(232, '/'));
        EXPECT_EQ(check(), "") << variable;
    }
}

TEST_F(Policy, AFailedRebuildDoesNotMakeTheOldPolicyCurrent)
{
    // The second failure shows that the first did not update the timestamp. Otherwise the old
    // policy would pass as current and give 0.
    makeRebuildDue(/*throughSim=*/true);
    putFile(m_device, "malformed");
    EXPECT_EQ(check(), "result -1");
    EXPECT_EQ(check(), "result -1");

    putFile(m_device, record(1));
    // A directory in the file's place makes it impossible to write, first the digest and then the
    // policy.
    for (const QString& blocked : {m_digest, m_internal}) {
        QFile::remove(blocked);
        QDir().mkdir(blocked);
        EXPECT_EQ(check(), "result -1");
        QDir().rmdir(blocked);
    }
    EXPECT_EQ(check(), "1");
}

TEST_F(Policy, TheNextCheckRecoversFromAFaultAtAnyPointOfARebuild)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    for (const auto inject : {failFileOperation, cutPowerAtFileOperation}) {
        for (const bool throughSim : {true, false}) {
            int nth = 0;
            // Each round hits a later file operation, until a rebuild has fewer than nth and no
            // fault is reported. Whatever was left half done, the next check must give 12, neither
            // 0 nor an error. The final count proves that at least six faults took place.
            for (Fault fault = "none yet"; !fault.isEmpty();) {
                makeRebuildDue(throughSim);
                fault = inject(++nth, [] { check(); });
                EXPECT_EQ(check(), "12") << qPrintable(fault);
            }
            EXPECT_GT(nth, 6);
        }
    }
}

} // namespace
} // namespace plix::test
