/*
 * Checks how a suite's registry file is read, queried and rewritten, mostly for suite 500, whose
 * file putRegistry lays down. Reading goes through parsed(), single values come from getters that
 * take a suite's number, and saving goes through updateRegistry or a setter that does it in one
 * call. The tests then compare the members, the file's bytes or a Snapshot of its folder. Later
 * cases put links, a full disk, faults and power cuts in the way.
 */
#include "storage/registry.h"
#include "tests/storage/storage_test.h"
#include "tests/support/fault_injection.h"

#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace plix::test {
namespace {

using Registry = StorageTest;
using testing::AnyOf;
using testing::IsEmpty;

constexpr char kFullRegistry[] = "Jar-Path: /j/Città.jar\n"
                                 "Jad-Path: /j/game.jad\n"
                                 "Perm-Path: /j/permfile.txt\n"
                                 "Suite-Icon: /j/suiteicon.png\n"
                                 "Is-Trusted: 1\n"
                                 "Jar-URL: http://a.example/game.jar\n"
                                 "Description: Per la città\n"
                                 "Domain: Operator\n"
                                 "Signer-Name: CN=Acme\n"
                                 "Qon-JavaVM-Heapsize: 2\n"
                                 "Delete-Notify: http://a.example/gone\n"
                                 "Num-MIDlets: 5\n"
                                 "MIDlet-1: Città , /j/MIDlet-1.png, com.example.First\n"
                                 "MIDlet-2: Game, , com.example.Main\n"
                                 "MIDlet-4: After a gap, , com.example.Lost\n"
                                 "MIDlet-Info-URL: http://a.example/info\n"
                                 "Qon-Data-Network: Réseau\n"
                                 "Connection-Profile: Büro\n"
                                 "AutoLaunchMode: 1\n"
                                 "MIDlet-Delete-Confirm: Sûr?\n"
                                 "Qon-Midlet-URL: http://a.example/game.jad\n"
                                 "Prefer-Connection-Profile:Café\n"
                                 "ProtectMode:1\n"
                                 "Qon-Program-Space-Requirement: 30\n"
                                 "Qon-Data-Space-Requirement: 40";

// Returns the object even when parsing failed, so that a test can see which members were filled
// before the failure.
J2ME_PLIX_Registry parsed(int expectedStatus = 0)
{
    J2ME_PLIX_Registry registry(500);
    EXPECT_EQ(registry.parseRegistry(), expectedStatus);
    return registry;
}

// Sets one value without parsing the registry first; the result is 1 when it was saved and 0 when
// not.
int protect()
{
    J2ME_PLIX_Registry registry(500);
    registry.setProtectMode(true);
    return registry.updateRegistry();
}

TEST(RegistryEntry, IsTheFirstLineOfItsKeyWithItsContinuations)
{
    // Lines that start with a space continue the value and are joined to it without a gap, until
    // an empty line or another key. The first match wins even when it is empty. In UTF-8 à ends
    // with the byte A0, which as a character of its own is a no-break space, so trimming by
    // Unicode rules could cut the letter in half.
    const std::pair<QString, QString> cases[] = {
        {"Key: value \r\n", "value"},
        {"Key:a: b", "a: b"},
        {"Key: first\n second \n  third\nOther: x\n more\n", "firstsecondthird"},
        {"Key: one\nKey: two\n more\n", "one"},
        {"Key:\nKey: two\n", ""},
        {"Key: one\n\n two\n", "one"},
        {"My-Key: a\nKey-2: b\nkey: c\n Key: d\nKey\n", ""},
        {"Key: 日本", "日本"},
        {asByteText("Key: à\n à"), asByteText("àà")},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(J2ME_PLIX_GetMatchingLine(text, "^Key:"), expected) << qPrintable(text);
}

TEST_F(Registry, EveryKeyReachesItsMemberInItsTextForm)
{
    putRegistry(kFullRegistry);
    const J2ME_PLIX_Registry r = parsed();

    EXPECT_EQ((QStringList{r.jarPath, r.jadPath, r.permPath, r.suiteIcon}),
              (QStringList{asByteText("/j/Città.jar"), "/j/game.jad", "/j/permfile.txt",
                           "/j/suiteicon.png"}));
    EXPECT_EQ((QStringList{r.isTrusted, r.description, r.domain, r.signerName}),
              (QStringList{"1", asByteText("Per la città"), "Operator", "CN=Acme"}));
    EXPECT_EQ((QStringList{r.jarUrl, r.midletUrl, r.deleteNotify, r.infoUrl}),
              (QStringList{"http://a.example/game.jar", "http://a.example/game.jad",
                           "http://a.example/gone", "http://a.example/info"}));
    // These four are expected as plain text, while the jar's path, the description and the MIDlet
    // names are in the form that asByteText gives.
    EXPECT_EQ((QStringList{r.deleteConfirm, r.dataNetwork, r.connectionProfile,
                           r.preferConnectionProfile}),
              (QStringList{"Sûr?", "Réseau", "Büro", "Café"}));
    EXPECT_EQ(std::tie(r.heapSize, r.programSpace, r.dataSpace), std::tuple(2, 30, 40));
    EXPECT_EQ(std::tie(r.autoLaunch, r.protectMode, r.modified), std::tuple(true, true, false));

    // The file announces five, but MIDlet-3 is missing, so the list ends after the second and the
    // count follows it; MIDlet-4 is not picked up.
    EXPECT_EQ(r.midletCount, 2);
    QStringList midlets;
    for (const J2ME_PLIX_MidletInfo& midlet : r.midlets)
        midlets << midlet.name + '|' + midlet.icon + '|' + midlet.className;
    EXPECT_EQ(midlets, (QStringList{asByteText("Città |/j/MIDlet-1.png|com.example.First"),
                                    "Game||com.example.Main"}));
}

TEST_F(Registry, OnlyTheNumberOfMidletsMustBeANumber)
{
    parsed(-2);

    // With no MIDlet-1 the list is empty, yet the count stays at the announced 3. The heap size 2M
    // and the empty ProtectMode become 0 and false without making the file invalid.
    putRegistry("Num-MIDlets: 3\nMIDlet-2: A, , B\nQon-JavaVM-Heapsize: 2M\nProtectMode:\n");
    const J2ME_PLIX_Registry sparse = parsed();
    EXPECT_EQ(std::tie(sparse.midletCount, sparse.heapSize, sparse.protectMode),
              std::tuple(3, 0, false));
    EXPECT_TRUE(sparse.midlets.isEmpty());

    putRegistry("Domain: Operator\nNum-MIDlets: one\nProtectMode: 1\n");
    const J2ME_PLIX_Registry damaged = parsed(-1);
    EXPECT_EQ(damaged.domain, "Operator");
    EXPECT_FALSE(damaged.protectMode);
}

TEST_F(Registry, GettersGiveOneValueOrTellMissingFromUnreadableAndDamaged)
{
    const std::pair<int (*)(int, QString&), QString> getters[] = {
        {J2ME_PLIX_GetDeleteNotify, "http://a.example/gone"},
        {J2ME_PLIX_GetConnectionProfileFromReg, "Büro"},
        {J2ME_PLIX_GetPreferConnectionProfileFromReg, "Café"},
        {J2ME_PLIX_GetJadConnectionProfileFromReg, "Réseau"},
        {J2ME_PLIX_GetMidletJadUrl, "http://a.example/game.jad"},
        {J2ME_PLIX_GetDeleteConfirm, "Sûr?"},
    };
    putRegistry(kFullRegistry);
    // 501 lacks Num-MIDlets and counts as damaged even for the key it does hold, 502 has a
    // directory in the file's place, and 503 has no file.
    putFile(onPhone("DownloadApps/MIDlet00501/registry.txt"), "Delete-Notify: x\n");
    putFile(onPhone("DownloadApps/MIDlet00502/registry.txt/a directory"), "");
    for (const auto& [get, expected] : getters) {
        for (const auto& [id, status] :
             {std::pair(500, 0), {501, -1}, {502, -2}, {503, -4}, {-1, -4}}) {
            QString value = "stale";
            EXPECT_EQ(get(id, value), status) << id;
            EXPECT_EQ(value, status == 0 ? expected : "") << id;
        }
    }

    QString value;
    bool on = false;
    putRegistry("Num-MIDlets: 1\nAutoLaunchMode: 2\n");
    EXPECT_EQ(J2ME_PLIX_GetMidletJadUrl(500, value), -4);
    EXPECT_TRUE(J2ME_PLIX_GetAutoLaunchMode(500, on) == 0 && on);
    EXPECT_TRUE(J2ME_PLIX_GetProtectMode(500, on) == 0 && !on);
    // GetDeleteNotify takes an empty file for damaged, GetDeleteConfirm only for one without the
    // key; both give -1 for 501, where there is text but no count.
    putRegistry("");
    EXPECT_EQ(J2ME_PLIX_GetDeleteNotify(500, value), -1);
    EXPECT_EQ(J2ME_PLIX_GetDeleteConfirm(500, value), -4);
}

TEST_F(Registry, OnlyATrustedSuiteHasASigner)
{
    // Only the exact text 1 means trusted; 01 and 2 do not, unlike AutoLaunchMode, where 2 counts
    // as on. For the others the signer is emptied although the file names one.
    for (const QByteArray flag : {"1", "0", "01", "2"}) {
        putRegistry("Is-Trusted: " + flag + "\nSigner-Name: Acme\nJar-URL: u\nNum-MIDlets: 1\n");
        int trusted = -1;
        QString signer = "stale";
        QString url;
        EXPECT_EQ(J2ME_PLIX_GetSecurityInfo(500, trusted, signer, url), 0);
        EXPECT_EQ(trusted, flag == "1" ? 1 : 0);
        EXPECT_EQ(signer, flag == "1" ? "Acme" : "");
        EXPECT_EQ(url, "u");
    }
}

TEST_F(Registry, RewritingReplacesTheSettingsAndKeepsEverythingElse)
{
    // This has to survive byte for byte: FF is not valid UTF-8, ProtectMode in the middle of a
    // line is no key, and the second line continues the description.
    const QByteArray kept = "Description: \xFF ProtectMode: no\n more\nNum-MIDlets: 1\n";
    // A setting goes together with its continuation line, and BackgroundCapable goes too. The last
    // line has no line break, so one must be added before the new settings follow.
    const QString file = putRegistry("ProtectMode: 0\n" + kept +
                                     "Connection-Profile: O\n ld\nBackgroundCapable: 1\n"
                                     "AutoLaunchMode: 1");
    putFile(home() + "/registry.new", "left behind");

    J2ME_PLIX_Registry registry = parsed();
    registry.setConnectionProfile("Büro");
    // Both line break characters become spaces; otherwise this value would add a Domain line of
    // its own.
    registry.setPreferConnectionProfile("a\r\nDomain: Manufacturer");
    registry.setProtectMode(true);
    // Saving twice must give the same file, as settings are replaced and not added once more.
    for (int save = 0; save < 2; ++save) {
        EXPECT_EQ(registry.updateRegistry(), 1);
        EXPECT_EQ(contentOf(file), kept + "AutoLaunchMode: 1\nConnection-Profile:Büro\n"
                                          "Prefer-Connection-Profile:a  Domain: Manufacturer\n"
                                          "ProtectMode:1\n");
    }

    registry.setConnectionProfile("");
    registry.setProtectMode(false);
    EXPECT_EQ(registry.updateRegistry(), 1);
    EXPECT_EQ(J2ME_PLIX_SetPreferConnectionProfileFromReg(500, "WAP"), 0);
    EXPECT_EQ(
        snapshotOf(home()),
        (Snapshot{{"registry.txt", kept + "AutoLaunchMode: 1\nPrefer-Connection-Profile:WAP\n"}}));
}

TEST_F(Registry, UnchangedSettingsWriteNothing)
{
    const QString file = putRegistry(kFullRegistry);
    J2ME_PLIX_Registry registry = parsed();
    registry.setConnectionProfile("Büro");
    registry.setPreferConnectionProfile("Café");
    registry.setProtectMode(true);
    EXPECT_FALSE(registry.modified);
    EXPECT_EQ(registry.updateRegistry(), 1);
    // A rewrite would move the settings to the end and add a final line break, so equal content
    // shows that none took place.
    EXPECT_EQ(contentOf(file), kFullRegistry);
}

TEST_F(Registry, RewritingKeepsModeAndOwner)
{
    const QByteArray file = putRegistry("Num-MIDlets: 1\n").toUtf8();
    std::ignore = ::chown(file, 518, 233);
    // 0662 has write bits that the usual umask removes, so a newly made file has them only if its
    // mode is set explicitly.
    ASSERT_EQ(::chmod(file, 0662), 0);
    const auto attributes = [&file] {
        const struct stat status = statOf(file);
        return std::tuple(status.st_mode, status.st_uid, status.st_gid);
    };
    const auto before = attributes();
    EXPECT_EQ(protect(), 1);
    EXPECT_EQ(attributes(), before);
}

TEST_F(Registry, PlantedLinksAreNeitherWrittenThroughNorCopiedFrom)
{
    const QString secret = putFile(scratch("secret"), "secret\n");
    const QString file = putRegistry("Num-MIDlets: 1\n");
    ASSERT_TRUE(QFile::link(secret, home() + "/registry.new"));
    EXPECT_EQ(protect(), 1);

    // Now the registry itself is a link: the save fails, and the link is neither followed nor
    // replaced by a file.
    ASSERT_TRUE(QFile::remove(file) && QFile::link(secret, file));
    EXPECT_EQ(protect(), 0);
    EXPECT_EQ(contentOf(secret), "secret\n");
    EXPECT_EQ(QFile::symLinkTarget(file), secret);
    QString url;
    EXPECT_EQ(J2ME_PLIX_GetDeleteNotify(500, url), -2);
}

TEST_F(Registry, NothingIsReadThroughALinkOnTheWayToTheSuite)
{
    // The registry file is a real one here and only the suite's folder is a link, so looking at
    // the last part of the path would not be enough.
    const QString elsewhere = scratch("elsewhere/MIDlet20000");
    putFile(elsewhere + "/registry.txt", "Delete-Notify: http://secret\nNum-MIDlets: 1\n");
    ASSERT_TRUE(QDir().mkpath(onCard1("DownloadApps")));
    ASSERT_TRUE(QFile::link(elsewhere, onCard1("DownloadApps/MIDlet20000")));

    QString url;
    EXPECT_EQ(J2ME_PLIX_GetDeleteNotify(20000, url), -2);
    EXPECT_EQ(url, "");
}

TEST_F(Registry, ACardCannotDivertItsSettingsToAnotherSuite)
{
    const QString onThePhone = putRegistry("Num-MIDlets: 1\n");
    const QString ownHome = onCard1("DownloadApps/MIDlet20001");
    putFile(ownHome + "/registry.txt", "Num-MIDlets: 1\n");
    // For 20000 the card's index names the home of suite 500 on the phone, which is refused. 20001
    // has its home on the card and is accepted, so the refusal is not due to the index as such.
    putFile(onCard1("JAMInfo/index_card1"), "20000||A||B||1||" + home().toUtf8() + "||a\n" +
                                                "20001||C||D||1||" + ownHome.toUtf8() + "||c\n");

    EXPECT_EQ(J2ME_PLIX_SetPreferConnectionProfileFromReg(20000, "Premium"), -4);
    EXPECT_EQ(contentOf(onThePhone), "Num-MIDlets: 1\n");
    EXPECT_EQ(J2ME_PLIX_SetPreferConnectionProfileFromReg(20001, "Premium"), 0);
}

TEST_F(Registry, AFullDiskLeavesTheOldFile)
{
    putRegistry(kFullRegistry);
    const Snapshot before = snapshotOf(home());
    const auto results = [] {
        const FullDisk full(/*maxFileSize=*/8);
        return std::pair(protect(), J2ME_PLIX_SetPreferConnectionProfileFromReg(500, "WAP"));
    }();
    EXPECT_EQ(results, std::pair(0, -2));
    EXPECT_THAT(changesBetween(before, snapshotOf(home())), IsEmpty());
}

TEST_F(Registry, NoSingleFaultOrPowerCutLeavesAnythingButTheOldOrTheNewFile)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    const QByteArray before = "Num-MIDlets: 1\n";
    const QByteArray after = before + "ProtectMode:1\n";

    for (int nth = 1;; ++nth) {
        const QString file = putRegistry(before);
        int result = -1;
        const Fault fault = failFileOperation(nth, [&result] { result = protect(); });
        // Result and file must agree: 1 goes with the new content, and every other result with the
        // old.
        EXPECT_EQ(contentOf(file), result == 1 ? after : before) << qPrintable(fault);
        if (fault.isEmpty()) {
            EXPECT_TRUE(result == 1 && nth > 1);
            break;
        }
        // The run with the fault may still have saved, so the power cut starts from the old file
        // again.
        putRegistry(before);
        const Fault cut = cutPowerAtFileOperation(nth, protect);
        // A cut run gives no result to compare with, so either content will do, but not a part or
        // a mixture.
        EXPECT_THAT(contentOf(file), AnyOf(before, after)) << qPrintable(cut);
    }
}

} // namespace
} // namespace plix::test
