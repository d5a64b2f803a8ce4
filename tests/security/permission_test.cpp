/*
 * Checks the permission levels, the scrambling of stored bytes and where the keys come from. A
 * Permission is built from a domain type, policy text or a Base64 record, and its granted and
 * current arrays of 50 levels are compared with fixed answers. The scrambler is held to exact
 * bytes and result codes. The Keys tests work out by themselves what the library should have
 * written, and one of them starts the program again with other keys.
 */
#include "security/byte_string.h"
#include "security/domain_manager.h"
#include "security/permission.h"
#include "security/permission_store.h"
#include "security/scrambler.h"
#include "tests/security/levels.h"
#include "tests/support/phone_test.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace plix::test {
namespace {

using Permission = J2ME_SEC_Permission;
using testing::Each;

/// One letter for each permission: Allow, Blanket, Session, One shot, or a dash for never.
std::string lettersOf(const Permission::Levels& levels)
{
    // A level missing from the map becomes '?', which no expected text contains, so it shows up as
    // a mismatch.
    const QMap<char, char> letters = {
        {NEVER, '-'}, {ALLOW, 'A'}, {BLANKET, 'B'}, {SESSION, 'S'}, {ONE_SHOT, 'O'}};
    std::string text;
    for (const char level : levels)
        text += letters.value(level, '?');
    return text;
}

Permission fromText(const QByteArray& bytes, int mode)
{
    J2ME_SEC_String text(bytes);
    return {text, mode};
}

TEST(Permissions, EachDomainTypeHasItsDefaults)
{
    // By domain type, and in each the levels of permissions 0 to 49.
    const char* const expected[] = {
        "--AAAAAAAAAAAAAAAAAAAAAA-AAAAAAAAAAAAAAAAAAAAAAAAA",
        "--AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
        "--SSSSSSSSSOOOOOSSOOOSSS-SOOOOOOOOOOOOOOOSSSSSSOOO",
        "--SSSSSSSSSOOOOOSSOOOSSS-SOOOOOOOOOOOOOOOSSSSSSOOO",
        "--OOOOOOOAA-----AA---AAAAAAAAAAAAAAAAAAAAAAOAAO-AA",
    };
    for (int type = 0; type < DomainType::Count; ++type) {
        const Permission permission(type);
        EXPECT_EQ(lettersOf(permission.granted), expected[type]);
        EXPECT_EQ(lettersOf(permission.current), expected[type]);
    }
    for (const int type : {-1, 5})
        EXPECT_EQ(Permission(type).status, -1);
}

TEST(Permissions, PolicyLinesCountUpToTheFirstMalformedOne)
{
    // blanket(session) grants BLANKET and starts at SESSION, hence B and S for permissions 0 and
    // 2. The word whenever is no level, so permission 1 starts at the level granted, O in both
    // texts.
    const QByteArray good = "blanket(session): com.sun.midp, com.sun, "
                            "javax.microedition.io.Connector.http\n"
                            "oneshot(whenever): com.sun.midp.midletsuite.ams\n";
    // An empty line ends the reading just as the other three do. What was read before it stays,
    // and the status is still 0.
    for (const char* bad : {"no colon", "allow(session: com.sun.midp", "deny: com.sun.midp", ""}) {
        const Permission permission =
            fromText(good + bad + "\nallow: javax.microedition.io.Connector.socket", 0);
        EXPECT_EQ(permission.status, 0);
        EXPECT_EQ(lettersOf(permission.granted).substr(0, 5), "BOB--") << bad;
        EXPECT_EQ(lettersOf(permission.current).substr(0, 5), "SOS--") << bad;
    }
}

TEST(Permissions, AStoredRecordMustFillBothArrays)
{
    const QByteArray record = QByteArray(50, BLANKET) + QByteArray(50, SESSION);
    const Permission whole = fromText(record.toBase64(), 2);
    EXPECT_THAT(whole.granted, Each(BLANKET));
    EXPECT_THAT(whole.current, Each(SESSION));

    // A record is 50 granted levels and then 50 current ones. Here it is empty, 99 bytes long or
    // not in Base64, and each time the granted levels end up at NEVER.
    for (const QByteArray& text : {QByteArray(), record.chopped(1).toBase64(), record}) {
        const Permission damaged = fromText(text, 2);
        EXPECT_EQ(damaged.status, -1);
        EXPECT_THAT(damaged.granted, Each(NEVER));
    }
    EXPECT_EQ(fromText(record.toBase64(), 1).status, -1);
}

TEST(Permissions, ALevelMustFitTheMaskUnlessItRefuses)
{
    // A level passes when its bit is in the mask, and the plain refusals pass even with mask 0.
    // BLANKET_GRANTED counts as BLANKET and DENY_SESSION as SESSION. As exceptions, permission 11
    // takes BLANKET_GRANTED under ONE_SHOT and 20 under SESSION, but 13 has no such exception.
    const struct {
        int index, level, mask;
        bool allowed;
    } cases[] = {
        {2, NEVER, 0, true},
        {2, DENY, 0, true},
        {2, USER_DENIED, 0, true},
        {2, SESSION, SESSION | BLANKET, true},
        {2, SESSION, ONE_SHOT, false},
        {2, BLANKET_GRANTED, BLANKET, true},
        {2, DENY_SESSION, SESSION, true},
        {2, DENY_SESSION, BLANKET, false},
        {11, BLANKET_GRANTED, ONE_SHOT, true},
        {20, BLANKET_GRANTED, SESSION, true},
        {11, BLANKET_GRANTED, ALLOW, false},
        {11, BLANKET, ONE_SHOT, false},
        {13, BLANKET_GRANTED, ONE_SHOT, false},
    };
    for (const auto& [index, level, mask, allowed] : cases) {
        EXPECT_EQ(J2ME_PLIX_IsPermissionAllowed(index, char(level), char(mask)), allowed)
            << index << ", " << level << ", " << mask;
    }
}

TEST(Scrambler, TheKeyIsWhatFollowsTheFirstMarker)
{
    // The first marker is followed by 18 characters, which need 19 bytes with the terminator. The
    // failing call writes 19 into size, so the last call succeeds although the test itself never
    // changes size.
    const QString name = "DownloadApps/MIDlet00500/Files/MIDlet";
    char key[19] = {};
    int size = 18;
    EXPECT_EQ(J2ME_PLIX_GenerateKey(name, key, &size, "MIDlet"), -14);
    EXPECT_EQ(size, 19);
    EXPECT_EQ(J2ME_PLIX_GenerateKey(name, nullptr, &size, "MIDlet"), -14);
    EXPECT_EQ(J2ME_PLIX_GenerateKey(name, key, &size, "MIDlet"), 0);
    EXPECT_STREQ(key, "00500/Files/MIDlet");

    for (const char* marker : {"midlet", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(J2ME_PLIX_GenerateKey(name, key, &size, marker), -13);
    EXPECT_EQ(J2ME_PLIX_GenerateKey({}, key, &size, "MIDlet"), -13);
}

// Files on phones depend on these very bytes.
TEST(Scrambler, KeepsItsFormatAndNoticesDamage)
{
    // The stored form has one byte more, a check over the bytes before it: 0x5A ^ 0x2B ^ 0x86 ^
    // 0xA9 = 0x5E. The first call lacks that byte and sets size to 4 for the second.
    const unsigned char plain[] = {0x00, 0x80, 0xFF};
    unsigned char stored[4] = {};
    int size = 3;
    EXPECT_EQ(J2ME_PLIX_Encrypt("ab", 2, plain, 3, stored, &size), -14);
    EXPECT_EQ(J2ME_PLIX_Encrypt("ab", 2, plain, 3, stored, &size), 4);
    EXPECT_THAT(stored, testing::ElementsAre(0x2B, 0x86, 0xA9, 0x5E));

    unsigned char back[3] = {};
    size = 2;
    EXPECT_EQ(J2ME_PLIX_Decrypt("ab", 2, stored, 4, back, &size), -14);
    EXPECT_EQ(J2ME_PLIX_Decrypt("ab", 2, stored, 4, back, &size), 3);
    EXPECT_THAT(back, testing::ElementsAreArray(plain));

    // One flipped bit disagrees with the check byte, and the output is cleared so that no damaged
    // bytes remain in it.
    stored[1] ^= 1;
    EXPECT_EQ(J2ME_PLIX_Decrypt("ab", 2, stored, 4, back, &size), -12);
    EXPECT_THAT(back, Each(0));
    EXPECT_EQ(J2ME_PLIX_Decrypt("ab", 0, stored, 4, back, &size), -13);
    EXPECT_EQ(J2ME_PLIX_Decrypt("ab", 2, stored, 0, back, &size), -13);
}

using Keys = PhoneTest;

TEST_F(Keys, TheSavedRecordIsDisguisedAndTheObjectIsNot)
{
    const Permission permission(DomainType::Operator);
    const QString file = scratch("record");
    ASSERT_EQ(permission.save(file.toUtf8()), 0);

    const QByteArray record = contentOf(file);
    ASSERT_EQ(record.size(), 151);
    // In this fresh permission granted and current are equal, so each run of 50 bytes hides the
    // same levels. The disguise repeats every 12 bytes, and the check byte is taken over the
    // disguised bytes.
    char check = 0x5A;
    for (int i = 0; i < 150; ++i) {
        EXPECT_EQ(record[i] ^ "w4Rk9zLe2TqB"[i % 12], permission.granted[i % 50]) << i;
        check ^= record[i];
    }
    EXPECT_EQ(record.back(), check);
    EXPECT_EQ(statOf(file).st_mode & ACCESSPERMS, 0600U);
    EXPECT_EQ(permission.save("/dev/full"), -1);
}

TEST_F(Keys, ComeFromTheEnvironmentInWhichTheLibraryIsLoaded)
{
    // The keys are taken when the library loads, too early for a change made here. This run
    // therefore starts the program again through env with one-letter keys, and the second run
    // finds the variable set and does the checks below.
    if (!qEnvironmentVariableIsSet("J2ME_INTERNAL_KEY")) {
        // This program by the name it was started with: when a loader starts it, as under
        // emulation, /proc/self/exe names the loader.
        const QByteArray report = outputOf(
            QStringList{"env", "J2ME_INTERNAL_KEY=i", "J2ME_DISGUISE_KEY=d", "J2ME_DIGEST_KEY=h"}
            << commandFor(QCoreApplication::arguments().constFirst())
            << "--gtest_filter=Keys.ComeFrom*");
        EXPECT_TRUE(report.contains("[  PASSED  ] 1 test")) << report.data();
        return;
    }

    EXPECT_STREQ(J2ME_PLIX_ENCRYPT_INTERNAL_KEY, "i");
    EXPECT_STREQ(J2ME_SEC_DomainManager::hmacKey, "h");

    // A zero byte shows the bare mask: 0x6B ^ 0x69 = 0x02.
    const unsigned char zero = 0;
    unsigned char stored[2] = {};
    int size = 2;
    J2ME_PLIX_Encrypt("k", 1, &zero, 1, stored, &size);
    EXPECT_EQ(stored[0], 'k' ^ 'i');

    // A default permission is saved from zero bytes, so a one-letter key shows through 150 times
    // before the check byte.
    ASSERT_EQ(Permission().save(scratch("record").toUtf8()), 0);
    EXPECT_EQ(contentOf(scratch("record")).chopped(1), QByteArray(150, 'd'));

    J2ME_SEC_DomainManager manager;
    ASSERT_EQ(manager.initiate(), 0);
    // The digest is the SHA-1 of the policy after its bytes are XORed with the repeating key, here
    // a single letter.
    QByteArray keyed = contentOf(manager.internalPolicyPath);
    for (char& byte : keyed)
        byte ^= 'h';
    EXPECT_EQ(contentOf(manager.digestPath),
              QCryptographicHash::hash(keyed, QCryptographicHash::Sha1));
}

} // namespace
} // namespace plix::test
