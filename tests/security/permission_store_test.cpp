#include "security/permission_store.h"
#include "security/scrambler.h"
#include "tests/security/levels.h"
#include "tests/support/fault_injection.h"
#include "tests/support/phone_test.h"

#include <QFile>

#include <gmock/gmock.h>

namespace plix::test {
namespace {

using testing::Each;
using testing::ElementsAre;

constexpr int kSuite = 500;
constexpr char kSkipvaneId[] = "DownloadApps/MIDlet00500/Files/Città";

constexpr int kHttp = 2;
constexpr int kHttps = 4;
constexpr int kPush = 10;
constexpr int kNetworkGroup = 1;

/// Both its own inverse and independent of the library's scrambler, but for the check byte.
QByteArray keyed(QByteArray bytes)
{
    const QByteArray key = "00500/Files/Città";
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ key[i % key.size()] ^ J2ME_PLIX_ENCRYPT_INTERNAL_KEY[i % 30]);
    return bytes;
}

QByteArray scrambled(const QByteArray& plain)
{
    char check = 0x5A;
    for (const char byte : keyed(plain))
        check ^= byte;
    return keyed(plain) + check;
}

/// The plaintext of a suite with these levels, and NEVER elsewhere.
QByteArray stateOf(const QMap<int, int>& levels)
{
    QByteArray plain = QByteArray::fromHex("08 32000000") + QByteArray(54, '\0');
    for (const auto& [index, level] : levels.asKeyValueRange())
        plain[5 + index] = char(level);
    return plain;
}

class PermissionStore : public PhoneTest {
protected:
    void install(const QByteArray& domain, const QMap<int, int>& levels)
    {
        putFile(m_javaHome + "/JAMInfo/index",
                "00500||Game||Acme||1.0||" + m_home.toUtf8() + "||" + kSkipvaneId + '\n');
        putFile(m_home + "/registry.txt",
                "Jar-Path: a.jar\nDomain: " + domain + "\nNum-MIDlets: 1\nMIDlet-1: A,,a.A\n");
        putFile(m_file, scrambled(stateOf(levels)));
    }

    [[nodiscard]] QByteArray storedState() const { return keyed(contentOf(m_file).chopped(1)); }

    const QString m_javaHome = path("/diska/.system/java");
    const QString m_home = m_javaHome + "/DownloadApps/MIDlet00500";
    const QString m_file = m_javaHome + '/' + kSkipvaneId + ".ss";
};

TEST_F(PermissionStore, ALevelThatTheDomainForbidsReadsAsItsDefault)
{
    install("Trusted Third Party", {{0, ALLOW}, {kHttp, ALLOW}, {3, BLANKET}, {4, USER_DENIED}});
    PermissionArray levels;
    ASSERT_EQ(J2ME_PLIX_GetPermissionArray(kSuite, levels), 0);
    EXPECT_THAT(std::vector(levels, levels + 6),
                ElementsAre(NEVER, NEVER, SESSION, BLANKET, USER_DENIED, NEVER));
    EXPECT_EQ(J2ME_PLIX_GetPermission(kSuite, 3), BLANKET);
}

TEST_F(PermissionStore, StoresOnlyAllowedLevelsAndMendsAForbiddenOne)
{
    install("Trusted Third Party", {{kHttp, ALLOW}, {kHttps, ONE_SHOT}});
    EXPECT_EQ(J2ME_PLIX_SetPermission(kSuite, kPush, BLANKET_GRANTED), 0);
    EXPECT_EQ(J2ME_PLIX_SetPermission(kSuite, kHttp, ALLOW), 0);
    EXPECT_EQ(J2ME_PLIX_SetPermission(kSuite, kHttps, ALLOW), 0);
    EXPECT_EQ(contentOf(m_file),
              scrambled(stateOf({{kHttp, SESSION}, {kHttps, ONE_SHOT}, {kPush, BLANKET_GRANTED}})));
}

TEST_F(PermissionStore, GroupSettingsShowTheFirstMemberAndChangeEveryMember)
{
    install("Untrusted", {{1, DENY}, {kHttp, BLANKET}, {kHttps, SESSION}});
    Permsettings settings;
    EXPECT_EQ(J2ME_PLIX_GetPermsettings(kSuite, "Nobody", settings), -4);
    ASSERT_EQ(J2ME_PLIX_GetPermsettings(kSuite, "Untrusted", settings), 0);
    EXPECT_THAT(settings[kNetworkGroup], ElementsAre(0x1D, BLANKET));
    EXPECT_THAT(settings[3], ElementsAre(0x1D, ALLOW)) << "NEVER shows as the default";

    for (auto& group : settings)
        group[1] = NEVER;
    settings[kNetworkGroup][1] = SESSION;
    ASSERT_EQ(J2ME_PLIX_SetPermsettings(kSuite, settings), 0);
    QMap<int, int> expected = {{1, DENY}};
    for (const int index : {2, 3, 4, 5, 6, 7, 8, 43, 46})
        expected[index] = SESSION;
    EXPECT_EQ(storedState(), stateOf(expected));
}

TEST_F(PermissionStore, ADamagedFileReadsAsNeverAndIsNotRewritten)
{
    install("Untrusted", {});
    const QByteArray plain = stateOf({{kHttp, ALLOW}});
    const QByteArray damaged[] = {
        "",
        scrambled({}),
        scrambled(plain.first(3)),
        scrambled(plain.first(54)),
        scrambled(QByteArray(plain).replace(1, 1, "\x33")),
        scrambled(plain) + '\x01',
    };
    for (const QByteArray& bytes : damaged) {
        SCOPED_TRACE(bytes.size());
        putFile(m_file, bytes);
        PermissionArray levels = {ALLOW};
        Permsettings settings = {};
        EXPECT_EQ(J2ME_PLIX_GetPermissionArray(kSuite, levels), 0);
        EXPECT_THAT(levels, Each(NEVER));
        EXPECT_EQ(J2ME_PLIX_SetPermission(kSuite, kHttp, SESSION), -2);
        EXPECT_EQ(J2ME_PLIX_SetPermsettings(kSuite, settings), -2);
        EXPECT_EQ(contentOf(m_file), bytes);
    }
}

TEST_F(PermissionStore, WhatDoesNotExistIsDenied)
{
    install("Untrusted", {{kHttp, ALLOW}});
    for (const int index : {-1, 50}) {
        EXPECT_EQ(J2ME_PLIX_GetPermission(kSuite, index), USER_DENIED);
        EXPECT_EQ(J2ME_PLIX_SetPermission(kSuite, index, DENY), -2);
    }
    EXPECT_EQ(J2ME_PLIX_GetPermission(kSuite + 1, kHttp), USER_DENIED);
    EXPECT_EQ(J2ME_PLIX_SetPermission(-1, kHttp, DENY), -4);

    QFile::remove(m_file);
    Permsettings settings = {};
    EXPECT_EQ(J2ME_PLIX_GetPermission(kSuite, kHttp), USER_DENIED);
    EXPECT_EQ(J2ME_PLIX_GetPermsettings(kSuite, "Untrusted", settings), -2);
    EXPECT_EQ(J2ME_PLIX_SetPermsettings(kSuite, settings), -2);
    EXPECT_FALSE(QFile::exists(m_file));
}

TEST_F(PermissionStore, AMemoryCardCannotRedirectAChangeToASuiteOnThePhone)
{
    install("Untrusted", {{kHttp, USER_DENIED}});
    const QString cardHome = path("/mmc/mmca1/.system/java");
    const QString home = cardHome + "/DownloadApps/MIDlet20000";
    putFile(home + "/registry.txt", contentOf(m_home + "/registry.txt"));
    ASSERT_TRUE(QFile::link(m_javaHome, cardHome + "/link"));

    for (const char* detour : {"../../../../diska/.system/java/", "link/"}) {
        putFile(cardHome + "/JAMInfo/index_card1",
                "20000||Bait||Acme||1.0||" + home.toUtf8() + "||" + detour + kSkipvaneId + '\n');
        EXPECT_EQ(J2ME_PLIX_SetPermission(20000, kHttp, ALLOW), -4) << detour;
        EXPECT_EQ(J2ME_PLIX_GetPermission(kSuite, kHttp), USER_DENIED) << detour;
    }
}

TEST_F(PermissionStore, AWriteThatStopsHalfWayIsReportedAndLosesNothing)
{
    install("Untrusted", {{kHttp, ALLOW}});
    const QByteArray before = contentOf(m_file);

    const int result = [] {
        const FullDisk full(/*maxFileSize=*/20);
        return J2ME_PLIX_SetPermission(kSuite, kHttp, SESSION);
    }();

    EXPECT_EQ(result, -2);
    EXPECT_EQ(contentOf(m_file), before);
}

TEST_F(PermissionStore, TheRecordedDomainDecidesRulesAndWindow)
{
    const struct {
        const char* domain;
        int result;
        char httpMask, httpLevel;
        bool viewable;
    } cases[] = {
        {"Manufacturer", 0, ALLOW, ALLOW, false},
        {"Trusted Third Party (SIM)", 0, 0x1C, SESSION, false},
        {"Untrusted", 0, 0x1D, ONE_SHOT, true},
        {"UNTRUSTED", -1, 0, NEVER, true},
        {"", -1, 0, NEVER, true},
    };
    for (const auto& [domain, result, httpMask, httpLevel, viewable] : cases) {
        SCOPED_TRACE(domain);
        install(domain, {});
        DomainPermissions rules = {};
        EXPECT_EQ(J2ME_PLIX_GetDomainPermissionsByStrID(kSkipvaneId, &rules), result);
        EXPECT_THAT(rules[1], ElementsAre(0, 0));
        EXPECT_THAT(rules[kHttp], ElementsAre(httpMask, httpLevel));
        EXPECT_EQ(J2ME_PLIX_CheckPermissionViewable(kSuite), viewable);
    }

    DomainPermissions rules;
    EXPECT_EQ(J2ME_PLIX_GetDomainPermissionsByIntID(kSuite + 1, &rules), -4);
    EXPECT_EQ(J2ME_PLIX_GetDomainPermissionsByIntID(kSuite, nullptr), -1);
    EXPECT_EQ(J2ME_PLIX_GetDomainPermissionsByStrID("DownloadApps/other", &rules), -1);
    EXPECT_EQ(J2ME_PLIX_GetDomainPermissionsByStrID(nullptr, &rules), -4);
    EXPECT_FALSE(J2ME_PLIX_CheckPermissionViewable(kSuite + 1));
}

TEST_F(PermissionStore, WithoutAKnownDomainNothingIsGrantedOrChanged)
{
    install("Nobody", {{kHttp, ALLOW}});
    EXPECT_EQ(J2ME_PLIX_GetPermission(kSuite, kHttp), NEVER);
    EXPECT_EQ(J2ME_PLIX_SetPermission(kSuite, kHttp, DENY), 0);
    EXPECT_EQ(storedState(), stateOf({{kHttp, ALLOW}}));
}

} // namespace
} // namespace plix::test
