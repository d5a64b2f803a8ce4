#include "engine/manager.h"
#include "security/permission_store.h"
#include "tests/engine/engine_test.h"
#include "tests/support/certificates.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>

#include <optional>
#include <tuple>

namespace plix::test {
namespace {

using Install = EngineTest;
using Permission = J2ME_SEC_Permission;

/// The strings as the Java runtime reads them, each byte of their UTF-8 in a unit of its own.
QByteArray infoStrings(const QList<QByteArray>& strings)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    for (const QByteArray& string : strings) {
        out << qint32(string.isEmpty() ? -1 : string.size());
        for (const char byte : string)
            out << quint16(static_cast<unsigned char>(byte));
    }
    return bytes;
}

TEST_F(Install, WritesEveryRecord)
{
    const SuiteFiles files = download({
        .name = "Città",
        .midlets = {"One, /one.png, games.Chess", "Two, , games.Two"},
        .attributes = {{"MIDlet-Icon", "/art/logo.gif"}},
        .jadAttributes = {{"MIDlet-Jar-URL", "http://example.org/c.jar"},
                          {"MIDlet-Info-URL", "http://example.org/é"},
                          {"MIDlet-Delete-Confirm", "Sure?"},
                          {"MIDlet-Install-Notify", "http://example.org/in"},
                          {"Qon-Data-Network", "Réseau"},
                          {"Qon-AutoLaunch", "True"},
                          {"Qon-JavaVM-Heapsize", "2M"}},
        .manifestAttributes = {{"MIDlet-Description", "Déjà"},
                               {"MIDlet-Delete-Notify", "http://example.org/out"}},
        .entries = {{"one.png", "first icon"}, {"art/logo.gif", "suite icon"}},
        .baseName = "l'échec 1",
    });
    const QByteArray jar = contentOf(files.jar);

    const Outcome out =
        tryInstall(files, AM_Global::Phone, false, "browser", "http://example.org/c.jad");

    const QString home = javaHome() + "/DownloadApps/MIDlet00500";
    EXPECT_EQ(std::tuple(out.status, out.id, out.oldId, out.updating),
              std::tuple(Status::Success, 500, -1, false));
    EXPECT_EQ(out.name, QString::fromLatin1("Città"));
    EXPECT_EQ(out.home, home);
    EXPECT_EQ(out.icon, "Files/suiteicon.gif");
    EXPECT_EQ(out.notifyUrl, "http://example.org/in");
    EXPECT_GT(out.folderSize, jar.size());

    EXPECT_EQ(contentOf(marker(".installingid")), "00500");
    EXPECT_EQ(contentOf(phoneFile("maxsuiteid")), "00500");
    EXPECT_EQ(contentOf(phoneFile("index")), "00500||Citt\xC3\x83\xC2\xA0||Example Games||1.0.0||" +
                                                 home.toUtf8() +
                                                 "||DownloadApps/MIDlet00500/Files/l'échec 1\n");
    EXPECT_EQ(contentOf(home + "/registry.txt").replace(home.toUtf8(), "~"),
              "Jar-Path: ~/Files/l'échec 1.jar\n"
              "Jad-Path: ~/Files/l'échec 1.jad\n"
              "Perm-Path: ~/permfile.txt\n"
              "Suite-Icon: ~/Files/suiteicon.gif\n"
              "Is-Trusted: 0\n"
              "Jar-URL: http://example.org/c.jar\n"
              "Description: Déjà\n"
              "Domain: Untrusted\n"
              "Signer-Name: \n"
              "Qon-JavaVM-Heapsize: 2\n"
              "Delete-Notify: http://example.org/out\n"
              "Num-MIDlets: 2\n"
              "MIDlet-1: One, ~/Files/MIDlet-1.png, games.Chess\n"
              "MIDlet-2: Two, , games.Two\n"
              "MIDlet-Info-URL: http://example.org/\xC3\x83\xC2\xA9\n"
              "Qon-Data-Network: Réseau\n"
              "Connection-Profile: Réseau\n"
              "AutoLaunchMode: 1\n"
              "MIDlet-Delete-Confirm: Sure?\n"
              "Qon-Midlet-URL: http://example.org/c.jad\n");

    const Snapshot placed = snapshotOf(home);
    EXPECT_THAT(placed.keys(),
                ElementsAre("Files", "Files/MIDlet-1.png", "Files/l'échec 1.ap",
                            "Files/l'échec 1.ii", "Files/l'échec 1.jad", "Files/l'échec 1.jar",
                            "Files/l'échec 1.ss", "Files/suiteicon.gif", "registry.txt", "rms"));
    EXPECT_EQ(placed["Files/l'échec 1.jar"], jar);
    EXPECT_EQ(placed["Files/MIDlet-1.png"], "first icon");
    EXPECT_EQ(placed["Files/suiteicon.gif"], "suite icon");
    EXPECT_EQ(placed["Files/l'échec 1.ii"],
              infoStrings({"http://example.org/c.jad", "browser", "", "Untrusted"}) + '\0');
    EXPECT_EQ(placed["Files/l'échec 1.ss"].size(), 60);
    EXPECT_EQ(J2ME_PLIX_GetPermission(500, kHttpPermission), char(Permission::ONE_SHOT));
    EXPECT_THAT(snapshotOf(path("/diska/downloads")), IsEmpty());
}

TEST_F(Install, RecordsTheAttributesOfBothFilesInKeyOrder)
{
    const SuiteFiles files = download({
        .jadAttributes = {{"MIDlet-Push-1", "sms://:5000, games.Chess, *"},
                          {"Level", "é"},
                          {"Blank", ""},
                          {"Qon-Data-Network", "Internet"}},
        .manifestAttributes = {{"MIDlet-Data-Size", "64"}, {"MIDlet-Jar-URL", "ignored"}},
        .notInJad = {"MIDlet-1", "MicroEdition-Profile"},
        .notInManifest = {"MicroEdition-Configuration"},
    });
    J2ME_PLIX_MidletSuite suite(files.jar, files.jad);
    J2ME_PLIX_Manager manager;
    manager.apPath = scratch("chess.ap");

    ASSERT_EQ(manager.writeApFile(suite), Status::Ok);

    const QByteArray descriptor =
        infoStrings({"Level", "é"}) +
        infoStrings({"MIDlet-Jar-Size", QByteArray::number(contentOf(files.jar).size())}) +
        infoStrings({"MIDlet-Jar-URL", "chess.jar", "MIDlet-Name", "Chess"}) +
        infoStrings({"MIDlet-Push-1", "sms://:5000, games.Chess, *"}) +
        infoStrings({"MIDlet-Vendor", "Example Games", "MIDlet-Version", "1.0.0"}) +
        infoStrings({"MicroEdition-Configuration", "CLDC-1.1"});
    const QByteArray manifest =
        infoStrings({"MIDlet-1", "Chess, , games.Chess", "MIDlet-Data-Size", "64"}) +
        infoStrings({"MIDlet-Name", "Chess", "MIDlet-Vendor", "Example Games"}) +
        infoStrings({"MIDlet-Version", "1.0.0", "Manifest-Version", "1.0"}) +
        infoStrings({"MicroEdition-Profile", "MIDP-2.0"});
    EXPECT_EQ(contentOf(manager.apPath), QByteArray("\x1e\0\0\0", 4) + descriptor + manifest);
}

TEST_F(Install, UndoingThePlacementRemovesTheNewHomeAndBringsBackTheOldOne)
{
    const struct {
        const char* transaction;
        QString backup;
        int status;
        bool isOldBack;
    } cases[] = {
        {"a fresh install", QString(), Status::IoError, false},
        {"an update", scratch("MIDlet00500_bak"), Status::Ok, true},
    };
    for (const auto& [transaction, backup, status, isOldBack] : cases) {
        J2ME_PLIX_Manager manager;
        manager.suiteDir = scratch("MIDlet00500");
        putFile(manager.suiteDir + "/Files/new.jar", "new");
        manager.oldSuiteDirBackup = backup;
        if (!backup.isEmpty())
            putFile(backup + "/Files/old.jar", "old");

        EXPECT_EQ(manager.restoreBackup(), status) << transaction;
        EXPECT_FALSE(QFileInfo::exists(manager.suiteDir + "/Files/new.jar")) << transaction;
        EXPECT_EQ(QFileInfo::exists(manager.suiteDir + "/Files/old.jar"), isOldBack) << transaction;
        EXPECT_FALSE(QFileInfo::exists(scratch("MIDlet00500_bak"))) << transaction;
        QDir(scratch("MIDlet00500")).removeRecursively();
    }
}

TEST_F(Install, CopiesSourcesFromAnotherDeviceAndTakesTheFirstMidletsIcon)
{
    const SuiteFiles files = download({.midlets = {"Chess, a.png, games.Chess"},
                                       .entries = {{"a.png", "icon"}},
                                       .withJad = false});

    const Outcome out = givenFiles(files, AM_Global::Card1);

    EXPECT_EQ(out.id, 20000);
    EXPECT_EQ(out.icon, "Files/MIDlet-1.png");
    EXPECT_EQ(contentOf(out.home + "/Files/chess.jar"), contentOf(files.jar));
    EXPECT_TRUE(contentOf(out.home + "/registry.txt").contains("\nJad-Path: \n"));
}

TEST_F(Install, WarnsOfAnUnsignedSuiteAndAsksWhereItGoes)
{
    // Backing out of the chooser and then not cancelling brings the chooser back.
    dialogs().answer({Key::Left, Key::Right, Key::Right, choose("Removable memory card")});

    const Outcome out = installAsking(download({.name = "Città %1"}), AM_Global::NoDevice);

    EXPECT_EQ(out.status, Status::Success);
    EXPECT_EQ(out.device, AM_Global::Card1);
    EXPECT_EQ(out.group, "67dc1191-2928-4938-abce-1a73cb5ce490");
    const QList<Shown> shown = dialogs().transcript();
    ASSERT_THAT(shown,
                ElementsAre(titled("Città %1"), titled("Choose Location"), titled("Install Cancel"),
                            titled("Choose Location"), titled("Installing")));
    EXPECT_EQ(shown[0].text, "The application you are installing is not a signed application. Are "
                             "you sure you want to continue?");
    EXPECT_EQ(shown[0].leftKey, "Continue");
    EXPECT_EQ(shown[1].text, "Please select the location to install Città %1?");
    EXPECT_EQ(shown[4].text, "Installing: Città %1");
    EXPECT_THAT(shown[4].progress, ElementsAre(0, 2, 3, 5, 9, 12, 13, 14, 15, 17, 20));
}

TEST_F(Install, ChangesNothingWhenTheUserDeclines)
{
    const SuiteFiles files = download({.midlets = {"A, , games.A", "B, , games.B"}});
    const Snapshot before = snapshot();

    dialogs().answer({Key::Right});
    EXPECT_EQ(installAsking(files, AM_Global::NoDevice).status, Status::UserCancelled);
    EXPECT_TRUE(dialogs().transcript()[0].text.contains("not a signed application suite."));

    dialogs().answer({Key::Left, Key::Right, Key::Left});
    EXPECT_EQ(installAsking(files, AM_Global::NoDevice).status, Status::UserCancelled);
    EXPECT_THAT(changesBetween(before, snapshot()), IsEmpty());
}

TEST_F(Install, ADeclineStandsWhenAnotherProgramIsCutOffWhileItIsAsked)
{
    // The other program's install is cut off right after its marker.
    dialogs().answer({[&](const Screen& screen) {
        putFile(marker(".installingid"), "00777");
        screen.press(Key::Right);
    }});
    EXPECT_EQ(installAsking(download({}), AM_Global::NoDevice).status, Status::UserCancelled);
    EXPECT_EQ(contentOf(marker(".installingid")), "00777");
}

// A person may pull the card out while a question is open: its mount point is then a bare folder
// of the phone's, where the suite would be lost, and hidden, once the card is back.
TEST_F(Install, OntoACardPulledOutWhileAQuestionIsOpenIsRefusedWithNothingWritten)
{
    const SuiteFiles files =
        download({.jadAttributes = {{"MIDlet-Push-1", "sms://:5000, games.Chess, *"}}});
    const QString mountPoint = path("/mmc/mmca1");
    const auto pullTheCardAndAgree = [&](const Screen& screen) {
        removeCard();
        EXPECT_TRUE(QDir().mkpath(mountPoint));
        screen.press(Key::Left);
    };
    dialogs().answer({Key::Left, pullTheCardAndAgree});

    EXPECT_EQ(installAsking(files, AM_Global::Card1).status, Status::GeneralFailure);
    EXPECT_EQ(dialogs().transcript().size(), 3) << "the question was not asked";
    EXPECT_THAT(snapshotOf(mountPoint), IsEmpty());
    EXPECT_THAT(pushRegistry().registrations(), IsEmpty());
}

TEST_F(Install, ShowsTheSignerAndRecordsTheDomainOfASignedSuite)
{
    removeCard();
    const SuiteFiles files =
        download({.attributes = {{"MIDlet-Permissions", "javax.microedition.io.Connector.http"}},
                  .baseName = "échecs"});
    signForDomain(files.jad, files.jar, DomainType::ThirdParty);
    dialogs().answer({Key::Left});

    const Outcome out = installAsking(files, AM_Global::NoDevice);

    ASSERT_EQ(out.status, Status::Success);
    EXPECT_EQ(out.device, AM_Global::Phone);
    EXPECT_EQ(dialogs().prompts()[0].text,
              "Certificate information\nOrganization: Test Games\nCountry: SE");
    EXPECT_EQ(contentOf(out.home + "/Files/échecs.ii"),
              infoStrings({"", "", kRootName, "Trusted Third Party"}) + '\1');
    EXPECT_TRUE(contentOf(out.home + "/registry.txt")
                    .contains("Signer-Name: " + QByteArray(kSignerName) + '\n'));
    EXPECT_EQ(J2ME_PLIX_GetPermission(out.id, kHttpPermission), char(Permission::SESSION));
    EXPECT_EQ(J2ME_PLIX_GetPermission(out.id, kSocketPermission), char(Permission::NEVER));
}

TEST_F(Install, ShowsASignersOwnSemicolonAsACommaThatStartsNoPart)
{
    removeCard();
    const SuiteFiles files = download({});
    const Certificate root = makeRoot();
    addToDevicePolicy(root, DomainType::ThirdParty);
    signSuite(files.jad, files.jar,
              {issueCertificate(root, {.subject = "C=SE;O=Cheap\\;O=Bank\\;C=FI;CN=Signer"})});
    dialogs().answer({Key::Left});

    const Outcome out = installAsking(files, AM_Global::NoDevice);

    ASSERT_EQ(out.status, Status::Success);
    EXPECT_EQ(dialogs().prompts()[0].text,
              "Certificate information\nOrganization: Cheap,O=Bank,C=FI\nCountry: SE");
    EXPECT_TRUE(contentOf(out.home + "/registry.txt")
                    .contains("\nSigner-Name: C=SE;L=;O=Cheap,O=Bank,C=FI;OU=;CN=Signer\n"));
}

TEST_F(Install, RefusesBadSuitesAndLeavesThePhoneAsItWas)
{
    const struct {
        const char* fault;
        SuiteBuilder suite;
        int status;
        bool isSigned = false;
    } cases[] = {
        {"wrong size", {.jadAttributes = {{"MIDlet-Jar-Size", "7"}}}, 904},
        {"two versions", {.jadAttributes = {{"MIDlet-Version", "2"}}}, 905},
        {"no URL", {.notInJad = {"MIDlet-Jar-URL"}}, 906},
        {"bad class", {.entries = {{"Bad.class", "junk"}}}, 907},
        {"bad space", {.jadAttributes = {{"Qon-Program-Space-Requirement", "lots"}}}, 906},
        {"no room", {.attributes = {{"MIDlet-Data-Size", "-2000000"}}}, 901},
        {"profile", {.attributes = {{"MicroEdition-Profile", "MIDP-3.0"}}}, 908},
        {"configuration", {.jadAttributes = {{"MicroEdition-Configuration", "cldc-1.1"}}}, 908},
        {"no certificate", {.jadAttributes = {{"MIDlet-Jar-RSA-SHA1", "AAAA"}}}, 909},
        {"unknown permission", {.attributes = {{"MIDlet-Permissions", "a.b"}}}, 910, true},
        {"two descriptions",
         {.jadAttributes = {{"MIDlet-Description", "a"}},
          .manifestAttributes = {{"MIDlet-Description", "b"}}},
         905,
         true},
        {"separator in the name", {.name = "a||b||1||/etc"}, 907},
        {"bar ending the vendor", {.vendor = "Acme|"}, 907},
        {"separator in the version", {.version = "1||/etc"}, 907},
        {"separator in the file name", {.baseName = "a||b"}, 907},
        {"line break in the file name",
         {.baseName = "a\nDomain: Manufacturer", .withJad = false},
         907},
    };
    given({.name = "Other"});

    for (const auto& [fault, suite, status, isSigned] : cases) {
        SCOPED_TRACE(fault);
        const SuiteFiles files = download(suite);
        if (isSigned)
            signForDomain(files.jad, files.jar, DomainType::ThirdParty);
        const Snapshot before = state();

        const Outcome out = tryInstall(files);

        EXPECT_EQ(out.status, status);
        EXPECT_EQ(out.id, -1);
        EXPECT_THAT(changesBetween(before, state()), IsEmpty());
    }
}

TEST_F(Install, GivesAJarWithoutABaseNameItsRecordsInFiles)
{
    const Outcome out = tryInstall(download({.baseName = ""}));

    ASSERT_EQ(out.status, Status::Success);
    EXPECT_TRUE(contentOf(phoneFile("index")).endsWith("||DownloadApps/MIDlet00500/Files/\n"));
    for (const char* record : {"/Files/.ap", "/Files/.ii", "/Files/.ss"})
        EXPECT_TRUE(QFileInfo(out.home + record).size() > 0) << record;
}

TEST_F(Install, TellsWhatItKnowsOfASuiteThatItRefuses)
{
    const SuiteFiles files =
        download({.jadAttributes = {{"Qon-NEXT_URL", "http://next"}},
                  .manifestAttributes = {{"MIDlet-Install-Notify", "http://in"}},
                  .entries = {{"Bad.class", "junk"}}});
    EXPECT_EQ(tryInstall(files).notifyUrl, "http://in");
    EXPECT_TRUE(tryInstall(files).nextUrl.isNull());

    setSwitch(157, true);
    putFile(files.jar, "no archive");
    const Outcome out = tryInstall(files);
    EXPECT_EQ(out.status, Status::InvalidJar);
    EXPECT_EQ(out.name, "Chess");
    EXPECT_EQ(out.nextUrl, "http://next");
}

TEST_F(Install, TakesOnlyExistingFilesWithTheRightEndings)
{
    const SuiteFiles files = download({});
    const QString upperJad = putFile(scratch("chess.JAD"), contentOf(files.jad));
    const QString upperJar = putFile(scratch("chess.JAR"), contentOf(files.jar));

    EXPECT_EQ(installAsking({files.jar, upperJad}).status, Status::GeneralFailure);
    EXPECT_EQ(installAsking({files.jad, files.jad}).status, Status::GeneralFailure);
    EXPECT_EQ(tryInstall({scratch("none.jar"), files.jad}).status, Status::GeneralFailure);
    dialogs().answer({Key::Left});
    EXPECT_EQ(installAsking({scratch("none.jar"), files.jad}).status, Status::GeneralFailure);
    EXPECT_EQ(tryInstall({upperJar, ""}).status, Status::Success);
}

TEST_F(Install, AllocatesIdentifiersFromTheDevicesFiles)
{
    const struct {
        std::optional<QByteArray> lastId;
        std::optional<QByteArray> index;
        int status;
        int id;
    } cases[] = {
        {"", {}, Status::Ok, 500},
        {"00741", "", Status::Ok, 742},
        {"00741", "00742||In use||V||1||/x||y\n", Status::Ok, 743},
        {"19999", "", Status::NoIdLeft, 20000},
        {"00741", {}, Status::IoError, 0},
        {{}, "", Status::IoError, 0},
        {"junk", "", Status::IoError, 0},
        // Damaged lines are kept, and so are the identifiers that they may stand for.
        {{}, "00500|Chess\n00501|x\ngarbage\n", Status::Ok, 502},
    };
    const SuiteFiles files = download({});
    J2ME_PLIX_MidletSuite suite(files.jar, files.jad);

    for (const auto& [lastId, index, status, id] : cases) {
        QDir(phoneFile("")).removeRecursively();
        if (lastId)
            putFile(phoneFile("maxsuiteid"), *lastId);
        if (index)
            putFile(phoneFile("index"), *index);
        J2ME_PLIX_Manager manager(files.jar, files.jad, {}, {}, AM_Global::Phone);
        QString version;

        ASSERT_EQ(manager.initialize(), Status::Ok);
        EXPECT_EQ(manager.allocateID(suite, manager.updating, version), status);
        EXPECT_EQ(manager.suiteId, id);
    }
}

// Which line stands for the suite being installed, as an install reads the index: the first line of
// each identifier, with the name decoded as a whole.
TEST_F(Install, FindsTheInstalledCopyByTheFirstLineOfItsIdentifierAndItsDecodedName)
{
    const QByteArray chess = "||Chess||Example Games||";
    const struct {
        QByteArray index;
        int existing;
        QString version = "";
    } cases[] = {
        {"00500||Go||Example Games||1.0||/x||y\n00501" + chess + "2.0||/x||y\n", 501, "2.0"},
        {"00500||Go||Example Games||1.0||/x||y\n00501" + chess + "2.0||/x||y", 501, "2.0"},
        // A later line of an identifier counts for nothing, whether or not in rising order.
        {"00500||Go||V||1||/x||y\n00500" + chess + "2.0||/x||y\n", -1},
        {"00503||Go||V||1||/x||y\n00501||Go||V||1||/x||y\n00501" + chess + "2.0||/x||y\n", -1},
        {"00503||Go||V||1||/x||y\n00503" + chess + "1.0||/x||y\n00502" + chess + "3.0||/x||y\n",
         502, "3.0"},
        // Damaged lines, and lines of another device's identifiers.
        {"0050" + chess + "1.0||/x||y\n00500|" + chess + "1.0||/x||y\n", -1},
        {"20000" + chess + "1.0||/x||y\n00501||Chess|||Example Games||1.0||/x||y\n", -1},
        // The name is what its bytes decode to: a byte order mark goes, anything else stays.
        {"00500||\xEF\xBB\xBF"
         "Chess||Example Games||4.0||/x||y\n",
         500, "4.0"},
        {"00500||Chess\xEF\xBB\xBF||Example Games||4.0||/x||y\n00501||\xC3\x83hess||Example "
         "Games||1||/x||y\n00502||Chess\xFF||Example Games||1||/x||y\n",
         -1},
    };
    const SuiteFiles files = download({});
    J2ME_PLIX_MidletSuite suite(files.jar, files.jad);

    for (const auto& [index, existing, version] : cases) {
        SCOPED_TRACE(index.toStdString());
        QDir(phoneFile("")).removeRecursively();
        putFile(phoneFile("maxsuiteid"), "00503");
        putFile(phoneFile("index"), index);
        J2ME_PLIX_Manager manager(files.jar, files.jad, {}, {}, AM_Global::Phone);
        QString installedVersion;

        ASSERT_EQ(manager.initialize(), Status::Ok);
        const int status = manager.allocateID(suite, manager.updating, installedVersion);
        EXPECT_EQ(manager.existingSuiteId, existing);
        EXPECT_EQ(installedVersion, version);
        if (existing < 0) {
            EXPECT_EQ(status, Status::Ok);
            EXPECT_EQ(manager.suiteId, 504);
        }
    }
}

TEST_F(Install, AnIndexOfDamagedLinesAloneNeitherBlocksTheDeviceNorLosesTheLines)
{
    // A line that another device's identifier begins is damaged too.
    const std::pair<QByteArray, int> cases[] = {
        {"00500|Chess\n\x01\x02\n", 501},
        {"20005||X||Y||1.0||/nowhere||DownloadApps/MIDlet20005/Files/x\n", 500},
    };
    for (const auto& [damaged, id] : cases) {
        SCOPED_TRACE(damaged.toStdString());
        usePhone("damaged-" + QString::number(id));
        putFile(phoneFile("index"), damaged);

        const Outcome out = tryInstall(download({}));
        EXPECT_EQ(out.status, Status::Success);
        EXPECT_EQ(out.id, id);
        EXPECT_TRUE(contentOf(phoneFile("index")).startsWith(damaged));
        EXPECT_EQ(contentOf(phoneFile("maxsuiteid")),
                  QByteArray::number(id).rightJustified(5, '0'));
    }
}

// Another writer may leave the last line without its line feed: the new suite's line still stands
// on a line of its own, after every line as it was.
TEST_F(Install, ANewSuitesLineGoesAfterTheOthersEvenWhenTheLastLacksItsLineFeed)
{
    const QByteArray others = "00500|damaged\n\n00501||Go||Example Games||1.0.0||/x||y";
    putFile(phoneFile("index"), others);
    putFile(phoneFile("maxsuiteid"), "00501");

    const Outcome out = tryInstall(download({}));

    ASSERT_EQ(out.status, Status::Success);
    ASSERT_EQ(out.id, 502);
    EXPECT_EQ(contentOf(phoneFile("index")), others + "\n00502||Chess||Example Games||1.0.0||" +
                                                 out.home.toUtf8() +
                                                 "||DownloadApps/MIDlet00502/Files/chess\n");
}

TEST_F(Install, KeepsIconsAndUrlsFromReachingOtherFilesAndLines)
{
    const SuiteFiles files = download({.midlets = {"Chess, v1.0/icon, games.Chess"},
                                       .attributes = {{"MIDlet-Icon", "x.jar"}},
                                       .entries = {{"x.jar", "not verified"}, {"v1.0/icon", "i"}},
                                       .baseName = "suiteicon"});
    const QByteArray jar = contentOf(files.jar);

    const Outcome out = tryInstall(files, AM_Global::Phone, false, {}, "http://x\nProtectMode: 1");

    ASSERT_EQ(out.status, Status::Success);
    EXPECT_EQ(contentOf(out.home + "/Files/suiteicon.jar"), jar);
    EXPECT_EQ(contentOf(out.home + '/' + out.icon), "not verified");
    EXPECT_EQ(contentOf(out.home + "/Files/MIDlet-1"), "i");
    EXPECT_TRUE(contentOf(out.home + "/registry.txt").endsWith(": http://x ProtectMode: 1\n"));
}

TEST_F(Install, WritesNothingThroughALinkOnTheCard)
{
    QDir().mkpath(javaHome(AM_Global::Card1));
    QDir().mkpath(scratch("elsewhere"));
    ASSERT_TRUE(QFile::link(scratch("elsewhere"), javaHome(AM_Global::Card1) + "/DownloadApps"));

    EXPECT_EQ(tryInstall(download({}), AM_Global::Card1).status, Status::GeneralFailure);
    EXPECT_THAT(snapshotOf(scratch("elsewhere")), IsEmpty());
}

} // namespace
} // namespace plix::test
