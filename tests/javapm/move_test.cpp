/*
 * Moves suites between phone memory and memory card 1 and checks that they arrive whole or stay as
 * they were. Move supplies the common path: install a suite with data and a permission, disturb
 * the phone, call moveAway(), then judge files, records and push entries. TwoCopies stages what a
 * cut move leaves, FaultyMove repeats a move with a failure at one file operation after another,
 * and TwoCallers lets two operations compete. The identifier tells the device: on a new phone the
 * first suite gets 500 in phone memory or 20000 on card 1. Looping tests therefore mostly call
 * usePhone() first in each round.
 */
#include "engine/push_client.h"
#include "platform/am/am_mutex.h"
#include "platform/config/uconfig.h"
#include "platform/toolkit/progress_dialog.h"
#include "security/permission_store.h"
#include "storage/registry.h"
#include "storage/suite_index.h"
#include "storage/suite_queries.h"
#include "tests/javapm/manager_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/fault_injection.h"
#include "tests/support/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>

#include <gmock/gmock.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace plix::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

const QString kMoved = "You have successfully moved the selected application.";
const QString kNotMoved = "The selected application was not able to be moved. Please try again.";

// Set to SESSION by installUsedSuite() and read back under the new identifier by expectComplete(),
// which shows whether the permissions went along.
constexpr int kHttpPermission = 2;

// The name has characters outside Latin-1, and the base name has an accent, a space and a dot, so
// a path or record that is encoded wrongly on the way no longer matches. The push attribute gives
// the suite an entry that has to change its identifier with each move.
const SuiteBuilder kSuite{
    .name = "Città 象棋",
    .vendor = "Björk & Söner",
    .midlets = {"Città, /i.png, games.Chess"},
    .jadAttributes = {{"MIDlet-Push-1", "datagram://:5000, games.Chess, *"}},
    .entries = {{"i.png", "pixels"}},
    .baseName = "città v1.0",
};

class Move : public ManagerTest {
protected:
    // Accepts the question before a move, so a test has to act only where it wants another answer.
    Move() { dialogs().acceptAll(); }

    /// Installs kSuite and gives it data and a permission of its own.
    int installUsedSuite(short flag)
    {
        // Data and permission are stored under the identifier, so both have to wait for the
        // install to return it.
        const int id = install(kSuite, flag);
        saveData(id);
        EXPECT_EQ(J2ME_PLIX_SetPermission(id, kHttpPermission, J2ME_SEC_Permission::SESSION), 0);
        return id;
    }

    // Picks the direction from the identifier: 500 goes to card 1, 20000 to the phone. Calling it
    // again with the new identifier brings the suite back.
    bool moveAway(int id)
    {
        return id < 20000 ? manager.moveToCard(id, AM_Global::Card1)
                          : manager.moveToPhone(id, AM_Global::Phone);
    }

    void expectComplete(int id)
    {
        SCOPED_TRACE(id);
        J2ME_PLIX_Registry registry(id);
        // Ends this helper alone when the registry cannot be read; the calling test goes on.
        ASSERT_EQ(registry.parseRegistry(), 0);
        const QString files = J2ME_PLIX_GetSuiteHome(id) + "/Files/";
        // The registry's strings hold one character for each UTF-8 byte, so "à" is two characters
        // there. toLatin1() gives the bytes back and QString decodes them as UTF-8.
        EXPECT_EQ(QString(registry.jarPath.toLatin1()), files + "città v1.0.jar");
        EXPECT_EQ(QString(registry.suiteIcon.toLatin1()), files + "MIDlet-1.png");
        EXPECT_TRUE(manager.ifExistInstalledJavaSuite(id));
        EXPECT_TRUE(hasSavedData(id));
        EXPECT_EQ(J2ME_PLIX_GetPermission(id, kHttpPermission), J2ME_SEC_Permission::SESSION);
    }

    // Adds to expectComplete() that nothing else is on the phone: one index line, one group, one
    // menu item and one push entry. With a second suite installed it fails, so tests remove that
    // one first or use expectComplete().
    void expectWhollyAt(int id, const QString& appKey)
    {
        expectOnlySuite(id, appKey);
        expectComplete(id);
        EXPECT_EQ(groupOf(id < 20000 ? phoneDatabase() : cardDatabase(), appKey)["Name"],
                  kSuite.name);
        EXPECT_THAT(pushRegistry().registrations(),
                    ElementsAre(uqx::PushRegistration{id, "games.Chess", "datagram://:5000", "*"}));
    }

    // Demands that a move fails, says so, and leaves no trace. The second snapshot covers the
    // directory that planted links lead to, which lies apart from the phone, so writing or
    // deleting through a link is noticed too. Taking the prompts also empties them for the next
    // round of a loop.
    void expectRefused(int id)
    {
        const Snapshot before = snapshot();
        const Snapshot outside = snapshotOf(scratch("outside"));
        EXPECT_FALSE(moveAway(id));
        EXPECT_EQ(takePromptTexts().last(), kNotMoved);
        EXPECT_THAT(changesBetween(before, snapshot()), IsEmpty());
        EXPECT_EQ(snapshotOf(scratch("outside")), outside);
    }
};

TEST_F(Move, ASuiteGoesThroughUpdateBothMovesAndUninstallIntact)
{
    usePhone("téléphone");
    // The data is written before the update, so finding it afterwards shows that the update kept
    // it. The update also keeps the identifier 500.
    saveData(install(kSuite));
    const QString key = manager.lastAppKey();
    SuiteBuilder update = kSuite;
    update.version = "1.1";
    install(update);
    // An update starts again from the domain's permissions.
    ASSERT_EQ(J2ME_PLIX_SetPermission(500, kHttpPermission, J2ME_SEC_Permission::SESSION), 0);
    expectWhollyAt(500, key);
    UConfig database(phoneDatabase());
    // Set by hand, so that a group built anew from the suite, instead of carried over, would show
    // by losing it.
    database.writeEntry(key, "LockValue", 7);
    ASSERT_TRUE(database.flush());
    const Group original = groupOf(phoneDatabase(), key);
    // Created after the installs, so it hears the moves and the uninstall alone.
    QCopListener listener(kRegistryChannel);

    ASSERT_TRUE(manager.moveToCard(500, AM_Global::Card1));
    expectWhollyAt(20000, key);
    // The cancelling and card removal tests name these steps one by one, so a change to the
    // sequence has to be made there as well.
    EXPECT_THAT(dialogs().progressValues(),
                ElementsAre(0, 2, 5, 8, 15, 18, 20, 25, 30, 35, 40, 45, 50));
    EXPECT_THAT(
        takePromptTexts(),
        ElementsAre("Would do you like to move this application to the removable memory card?",
                    kMoved));
    EXPECT_TRUE(QFile::exists(path("/mmc/mmca1/.system/java/CardRegistry")));

    ASSERT_TRUE(manager.moveToPhone(20000, AM_Global::Phone));
    // The way back does not reuse 500: the suite gets the phone's next identifier.
    expectWhollyAt(501, key);
    const QString home = path("/diska/.system/java/DownloadApps/MIDlet00501");
    // The file is decoded as UTF-8 once. Name and vendor still show one character for each of
    // their UTF-8 bytes after that, while the paths come out as plain text.
    EXPECT_EQ(QString(contentOf(path("/diska/.system/java/JAMInfo/index"))),
              "00501||" + QString::fromLatin1(kSuite.name.toUtf8()) + "||" +
                  QString::fromLatin1(kSuite.vendor.toUtf8()) + "||1.1||" + home +
                  "||DownloadApps/MIDlet00501/Files/città v1.0\n");
    // Off the card, the saved data stays writable for the Java runtime, and for no one else.
    EXPECT_TRUE(QFileInfo(home + "/rms").permission(QFile::WriteOwner | QFile::WriteGroup));
    EXPECT_FALSE(QFileInfo(home + "/rms").permission(QFile::WriteOther));
    Group moved = groupOf(phoneDatabase(), key);
    // The suite is a new application to the database after a move, while the entries in the loop
    // below have to survive both moves unchanged.
    EXPECT_NE(moved["AppID"], original["AppID"]);
    EXPECT_EQ(moved["Directory"], home);
    for (const char* kept : {"Icon", "Size", "LockValue", "FixedPosition", "Attribute"})
        EXPECT_EQ(moved[kept], original[kept]) << kept;

    ASSERT_TRUE(manager.uninstall(501, true, 0));
    EXPECT_EQ(takePromptTexts().last(), "You have successfully deleted the selected application.");
    const auto uninstalled = uninstallMessage(key, kJavaFolder);
    // A move is announced as an uninstall followed by an install, with device 2 for the card and 1
    // for the phone. The last message comes from the uninstall itself.
    EXPECT_THAT(listener.take(),
                ElementsAre(uninstalled, installMessage(2, key, kJavaFolder), uninstalled,
                            installMessage(1, key, kJavaFolder), uninstalled));
    EXPECT_THAT(groups() + menuItems(), IsEmpty());
    EXPECT_THAT(pushRegistry().registrations(), IsEmpty());
    // Both download areas must be empty, so a leftover directory from either move or from the
    // uninstall fails here.
    for (const char* device : {"/diska", "/mmc/mmca1"})
        EXPECT_THAT(snapshotOf(path(device) + "/.system/java/DownloadApps"), IsEmpty());
}

TEST_F(Move, DecliningOrAskingForAnotherDeviceMovesNothing)
{
    // With two MIDlets the question speaks of an application suite, where a single one is called
    // an application.
    const int id = install({.midlets = {"A, , a.A", "B, , a.B"}}, kToCard1);
    const Snapshot before = snapshot();
    const QString question = "Would do you like to move this application suite to the phone?";
    // Declines the next question only; the second call is accepted again.
    dialogs().answer(Key::Right);
    EXPECT_FALSE(manager.moveToPhone(id, AM_Global::Phone));
    // The suite is on card 1 already. Naming that card as the target asks the question and reports
    // success, but moves nothing. The declined call before it shows no result, which makes three
    // prompts in all.
    EXPECT_TRUE(manager.moveToPhone(id, AM_Global::Card1));
    EXPECT_THAT(takePromptTexts(), ElementsAre(question, question, kMoved));
    EXPECT_THAT(changesBetween(before, snapshot()), IsEmpty());
}

TEST_F(Move, ARefusedMoveChangesNothing)
{
    const auto cardFile = [&](const QString& name) {
        return path("/mmc/mmca1/.system/java/" + name);
    };
    const QString home = "DownloadApps/MIDlet20000";
    // Moves the real file or directory outside the phone and leaves a link in its place, so all
    // content can still be reached and the link itself is the one thing to refuse. Where nothing
    // exists yet, as with a target directory, the link leads to a new empty directory.
    const auto replaceWithLink = [&](const QString& file) {
        QDir().mkpath(scratch("outside"));
        const QString target = scratch("outside/" + QFileInfo(root()).fileName());
        ASSERT_TRUE(QDir().rename(file, target) || QDir().mkdir(target));
        ASSERT_TRUE(QFile::link(target, file));
    };
    const auto editIndex = [&](const QByteArray& from, const QByteArray& to) {
        const QString index = cardFile("JAMInfo/index_card1");
        putFile(index, contentOf(index).replace(from, to));
    };
    // A registry on the card may name a file beside the suite's home, which is there.
    const auto nameInRegistry = [&](const char* key, const QString& file) {
        const QString registry = cardFile(home + "/registry.txt");
        const QRegularExpression line(QString("^%1: .*$").arg(key),
                                      QRegularExpression::MultilineOption);
        // The file is created first, so the refusal has to come from where it lies and not from
        // its absence.
        const QByteArray named = putFile(cardFile(file), "x").toUtf8();
        // Reading and writing as Latin-1 maps each byte to one character and back, so the other
        // lines keep their bytes and the path goes in as UTF-8.
        putFile(registry, QString::fromLatin1(contentOf(registry))
                              .replace(line, key + QString(": ") + QString::fromLatin1(named))
                              .toLatin1());
    };
    // The first member names both the phone and the trace. The flag decides the direction, since
    // moveAway() goes to the other device, and the function spoils the phone after the install.
    const struct {
        const char* what;
        short installedWith;
        std::function<void()> arrange;
    } cases[] = {
        {"running", kToPhone, [&] { setRunning(500); }},
        {"no card", kToPhone, [&] { removeCard(); }},
        {"bare mount point", kToPhone,
         [&] {
             // The directory exists but no card is mounted on it. An existing directory must not
             // be taken for a card, or the suite would land below the mount point.
             removeCard();
             QDir().mkpath(path("/mmc/mmca1"));
         }},
        {"no variable", kToPhone, [] { qunsetenv("JAVA_HOME_CARD1"); }},
        {"no group", kToPhone, [] { QFile::remove(phoneDatabase()); }},
        {"index without last id", kToPhone, [&] { putFile(cardFile("JAMInfo/index_card1"), ""); }},
        {"no id left", kToCard1,
         [&] { putFile(path("/diska/.system/java/JAMInfo/maxsuiteid"), "19998"); }},
        {"id in use", kToPhone,
         [&] {
             // These two take 20000 and 20001 on the card. Setting the last identifier back to
             // 20000 makes 20001 the next one, which Shogi already holds.
             install({.name = "Go"}, kToCard1);
             install({.name = "Shogi"}, kToCard1);
             putFile(cardFile("JAMInfo/maxsuiteid_card1"), "20000");
         }},
        {"app key in use", kToCard1,
         [&] { putFile(phoneDatabase(), "[" + manager.lastAppKey().toUtf8() + "]\nName=Mail\n"); }},
        {"linked target", kToPhone, [&] { replaceWithLink(cardFile("DownloadApps")); }},
        {"linked records", kToPhone, [&] { replaceWithLink(cardFile("JAMInfo")); }},
        {"linked home", kToCard1, [&] { replaceWithLink(cardFile(home)); }},
        {"linked files", kToCard1, [&] { replaceWithLink(cardFile(home + "/Files")); }},
        {"linked JAR", kToCard1, [&] { replaceWithLink(cardFile(home + "/Files/chess.jar")); }},
        {"linked registry", kToCard1, [&] { replaceWithLink(cardFile(home + "/registry.txt")); }},
        {"linked descriptor", kToCard1,
         [&] { replaceWithLink(cardFile(home + "/Files/chess.jad")); }},
        {"pipe at a record", kToCard1,
         [&] {
             // Opening a pipe for reading normally waits for a writer, so a move that simply
             // opened this record could hang instead of failing.
             const QString record = cardFile(home + "/Files/chess.ap");
             ASSERT_TRUE(QFile::remove(record));
             ASSERT_EQ(::mkfifo(qPrintable(record), 0600), 0);
         }},
        {"folder at a record", kToCard1,
         [&] {
             // The directory is not empty, so neither reading it as a file nor a plain removal of
             // it would work.
             const QString record = cardFile(home + "/Files/chess.ii");
             ASSERT_TRUE(QFile::remove(record));
             ASSERT_TRUE(QDir().mkpath(record + "/inside"));
         }},
        {"escaping name", kToCard1, [&] { editIndex("/Files/", "/Files/../../"); }},
        {"JAR elsewhere", kToCard1, [&] { nameInRegistry("Jar-Path", "other.jar"); }},
        {"descriptor above", kToCard1,
         [&] { nameInRegistry("Jad-Path", home + "/Files/../../x.jad"); }},
        {"icon elsewhere", kToCard1, [&] { nameInRegistry("Suite-Icon", home + "2/x.png"); }},
    };
    for (const auto& [what, installedWith, arrange] : cases) {
        SCOPED_TRACE(what);
        // Each case spoils its phone for good, so the next one needs a new one.
        usePhone(what);
        const int id = install({}, installedWith);
        arrange();
        expectRefused(id);
    }

    // A preloaded suite has an ordinary identifier, 500, and nothing is disturbed here: that it
    // was preloaded is the reason for the refusal.
    usePhone("factory suite");
    const auto [jar, jad] = download({});
    ASSERT_TRUE(manager.preload(jar, jad, AM_Global::Phone, kJavaFolder, 0));
    expectRefused(500);
}

// Anyone may write the suite's directory and the folder beside its JAR. Phone memory tells apart
// names that differ in case alone, which a memory card may not.
TEST_F(Move, WhatTheSuiteDoesNotNeedAndIsNoPlainFileStaysBehind)
{
    // The phone's third pipe has the name of the icon, MIDlet-1.png, in another case. It is left
    // out for the card, where the two names could mean one file.
    const struct {
        const char* from;
        short installedWith;
        int movedId;
        QStringList pipes;
    } moves[] = {
        {"card", kToCard1, 500, {"/pipe", "/Files/pipe"}},
        {"phone", kToPhone, 20000, {"/pipe", "/Files/pipe", "/Files/midlet-1.PNG"}},
    };
    for (const auto& [from, installedWith, movedId, pipes] : moves) {
        SCOPED_TRACE(from);
        usePhone(from);
        const int id = installUsedSuite(installedWith);
        const QString home = J2ME_PLIX_GetSuiteHome(id);
        QDir().mkpath(scratch("outside"));
        const QString outsideFile = putFile(scratch("outside/file"), "not the suite's");
        QStringList planted = pipes;
        for (const QString& pipe : pipes)
            ASSERT_EQ(::mkfifo(qPrintable(home + pipe), 0600), 0);
        // Each of the two folders gets a link to a file and one to a directory, since copying
        // might treat them differently.
        for (const QString folder : {"/", "/Files/"}) {
            ASSERT_TRUE(QFile::link(outsideFile, home + folder + "link"));
            ASSERT_TRUE(QFile::link(scratch("outside"), home + folder + "folder"));
            planted << folder + "link" << folder + "folder";
        }
        const Snapshot outside = snapshotOf(scratch("outside"));

        ASSERT_TRUE(moveAway(id));
        EXPECT_EQ(takePromptTexts().last(), kMoved);
        expectComplete(movedId);
        const QString moved = J2ME_PLIX_GetSuiteHome(movedId);
        // exists() follows a link and is false for a broken one, so isSymLink() has to be asked as
        // well to rule out the link itself.
        for (const QString& name : std::as_const(planted))
            EXPECT_FALSE(QFileInfo::exists(moved + name) || QFileInfo(moved + name).isSymLink())
                << qPrintable(name);
        // Neither the copying nor the removal of the original may have reached through the links.
        EXPECT_EQ(snapshotOf(scratch("outside")), outside);
    }
}

TEST_F(Move, WhatAnotherUserPutBesideTheJarAtANameTheSuiteNeedsStaysBehind)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    // The folder beside the JAR is everyone's. The registry names the icon that the JAR lacks, and
    // phone memory tells a name from its upper case.
    constexpr uid_t kOtherUser = 4321;
    // The first is a name that the suite's registry uses but no file has taken. The second differs
    // from chess.jar in case alone.
    const char* const names[] = {"MIDlet-1.png", "CHESS.JAR"};
    // A pipe could block a reader, and a link could lead the copy out of the suite's home, so both
    // are tried at each name.
    const std::function<bool(const QString&)> plants[] = {
        [](const QString& path) { return ::mkfifo(qPrintable(path), 0600) == 0; },
        [this](const QString& path) { return QFile::link(scratch("outside"), path); },
    };
    QDir().mkpath(scratch("outside"));
    for (const char* name : names) {
        for (const auto& plant : plants) {
            SCOPED_TRACE(name);
            const int id = install({.midlets = {"Chess, /missing.png, games.Chess"}}, kToPhone);
            const QString planted = J2ME_PLIX_GetSuiteHome(id) + "/Files/" + name;
            ASSERT_TRUE(plant(planted));
            // lchown() changes the owner of the link itself, where chown() would change the
            // directory it leads to.
            ASSERT_EQ(::lchown(qPrintable(planted), kOtherUser, kOtherUser), 0);

            ASSERT_TRUE(moveAway(id));
            EXPECT_EQ(takePromptTexts().last(), kMoved);
            // The rounds share one phone, so the new identifier differs from round to round. The
            // last one given out on card 1 belongs to the copy just made.
            const QFileInfo moved(J2ME_PLIX_GetSuiteHome(J2ME_PLIX_GetMaxId(AM_Global::Card1)) +
                                  "/Files/" + name);
            EXPECT_FALSE(moved.exists() || moved.isSymLink());
        }
    }
}

TEST_F(Move, CancellingAtAnyStepLeavesBothDevicesAsTheyWere)
{
    const int id = installUsedSuite(kToPhone);
    QCopListener listener(kRegistryChannel);
    // The first pass finds an unused card, on which a cancelled move must leave none of the files
    // it may have begun. The second finds one with an index, a database and a suite of its own to
    // preserve.
    for (const bool cardIsInUse : {false, true}) {
        if (cardIsInUse)
            install({.name = "Go"}, kToCard1);
        // Drops the messages of the installs, so that what is checked after the loop comes from
        // the cancelled moves.
        listener.take();
        for (const int step : {2, 5, 8, 15, 18, 20, 25, 30, 35, 40}) {
            SCOPED_TRACE(step);
            dialogs().cancelProgressAt(step);
            expectRefused(id);
        }
        EXPECT_THAT(listener.take(), IsEmpty());
    }
    // value() gives a default entry if the list is empty, so a lost registration fails the
    // comparison instead of crashing the test.
    EXPECT_EQ(pushRegistry().registrations().value(0).suiteId, id);
}

TEST_F(Move, AnInterruptedUpdateIsSettledBeforeItsIdentifierIsTaken)
{
    const int id = installUsedSuite(kToPhone);
    const int other = install({.name = "Go"});
    saveData(other);
    // An update of the other suite to the card, cut off after its old version was put aside.
    const QString otherHome = J2ME_PLIX_GetSuiteHome(other);
    // Names 501, the suite being updated, and 20000, the identifier its new version was to get on
    // the card. The move below wants 20000 too.
    putFile(marker(".updatingid"), "00501,20000");
    ASSERT_TRUE(QDir().rename(otherHome, otherHome + "_bak"));

    ASSERT_TRUE(moveAway(id));
    // If the move had taken 20000 with the marker still there, this install would settle the old
    // update and could clear away the moved suite as its half-made version.
    install({.name = "Shogi"});
    expectComplete(20000);
    EXPECT_TRUE(hasSavedData(other));
}

TEST_F(Move, WorksForACallerThatHoldsTheBusyLock)
{
    const int id = installUsedSuite(kToPhone);
    // Held until the test ends. The move needs the same lock, so it must recognise that its own
    // process has it, or it would wait for itself.
    const uqx::BusyLock callers;

    ASSERT_TRUE(moveAway(id));

    expectComplete(20000);
}

TEST_F(Move, WorksWhereAJavaHomeIsNamedWithAClosingSlash)
{
    // Set before the install, so the paths recorded for the suite are built from these values as
    // well. A doubled slash would make equal paths differ when compared as text.
    qputenv("JAVA_HOME_FLASH", (path("/diska/.system/java") + '/').toUtf8());
    qputenv("JAVA_HOME_CARD1", (path("/mmc/mmca1/.system/java") + '/').toUtf8());
    const int id = installUsedSuite(kToPhone);

    ASSERT_TRUE(moveAway(id));
    ASSERT_TRUE(moveAway(20000));

    // The way back takes the phone's next identifier, as 500 was already given out.
    expectComplete(id + 1);
}

// The note of a move lies where everyone may write. Only our own tells that a group is to be put
// back.
TEST_F(Move, OnlyOurOwnNoteOfAMoveGivesAGroupBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to play another user";
    constexpr uid_t kOtherUser = 3000;
    for (const bool isOurs : {true, false}) {
        SCOPED_TRACE(isOurs ? "ours" : "another user's");
        usePhone(isOurs ? "ours" : "theirs");
        const int id = install(kSuite);
        ASSERT_EQ(id, 500);
        // The note holds the two identifiers, the app key with its space written as %20, and
        // further down the entries of the group. Its third line names no folder, unlike the note
        // in the next test.
        const QString note = putFile(marker(".movingregistration"),
                                     "00500,20000\nnoted%20key\n-\n0\nJavaId 500\nName Noted\n");
        ::chmod(note.toUtf8(), 0600);
        if (!isOurs) {
            ASSERT_EQ(::chown(note.toUtf8(), kOtherUser, kOtherUser), 0);
        }
        // An unrelated install is enough to have a waiting note looked at.
        install({.name = "Go"});
        // Our own note is carried out and then removed. Another user's is left lying and has no
        // effect.
        EXPECT_EQ(groups().contains("InstalledDB noted key 500"), isOurs);
        EXPECT_NE(QFile::exists(note), isOurs);
    }
}

// A failed move left a note of the group and menu item to put back, and the menu cannot be written
// yet. Another move would write its own note over it, and the item would never come back: it waits
// until the note is settled.
TEST_F(Move, ANoteThatCannotBeSettledYetIsNotWrittenOver)
{
    const int waiting = install({.name = "Waiting"});
    const QString key = manager.lastAppKey();
    const int other = install({.name = "Other", .baseName = "other"});
    cutRegistration(key, phoneDatabase());
    // The first arg() fills both places of %1. The second fills %2 and %3 in one step, so a
    // percent sign in the app key cannot be taken for another place to fill.
    putFile(marker(".movingregistration"),
            QString("%1,20000\n%2\n+%3\n0\nJavaId %1\nName Waiting\n")
                .arg(waiting)
                .arg(key, kJavaFolder)
                .toUtf8());
    const QByteArray tree = contentOf(menuTree());
    // A directory in place of the file stops a write even for root, whom file permissions would
    // not.
    ASSERT_TRUE(QFile::remove(menuTree()) && QDir().mkpath(menuTree()));

    EXPECT_FALSE(manager.moveToCard(other, AM_Global::Card1));
    EXPECT_EQ(takePromptTexts().last(), kNotMoved);

    ASSERT_TRUE(QDir().rmdir(menuTree()));
    putFile(menuTree(), tree);
    install({.name = "Go", .baseName = "go"});
    EXPECT_TRUE(groups().contains("InstalledDB " + key + ' ' + QString::number(waiting)));
    // One item, neither missing nor added twice, shows that the note was carried out exactly once.
    EXPECT_EQ(menuItems().filter(key).size(), 1);
    expectAgreement();
    // The move that was refused above goes through now that no note is waiting.
    EXPECT_TRUE(manager.moveToCard(other, AM_Global::Card1));
}

/// The states in which a power cut leaves a suite on both devices, and what the user does next.
class TwoCopies : public Move {
protected:
    // Tells which databases still have the suite's group: the phone's, both, or the card's.
    enum class Registered { Original, Both, Copy };

    /// Returns the app key.
    QString leaveTwoCopies(Registered registered)
    {
        usePhone(QString::number(++m_phones));
        installUsedSuite(kToPhone);
        const QString javaHome = path("/diska/.system/java");
        const QByteArray phoneGroups = contentOf(phoneDatabase());
        const QString saved = scratch("saved" + QString::number(m_phones));
        // Saves the phone's Java home before a real move and lays it over the result, so the
        // original is back while the finished copy stays on the card. With -T the saved directory
        // becomes the Java home itself instead of a directory inside it.
        outputOf({"cp", "-a", javaHome, saved});
        EXPECT_TRUE(moveAway(500));

        outputOf({"cp", "-aT", saved, javaHome});
        // Marks the copy on the card as an install that has not ended, so the next operation has
        // something to settle.
        putFile(marker(".installingid"), "20000");
        J2ME_PLIX_MoveToPushRegistry(500, 20000);
        // After the move only the card's database has the group, which is the Copy state. Writing
        // the phone's groups back gives Both, and removing the card's database after that gives
        // Original.
        if (registered != Registered::Copy)
            putFile(phoneDatabase(), phoneGroups);
        if (registered == Registered::Original)
            QFile::remove(cardDatabase());
        return manager.lastAppKey();
    }

    // Kept apart from the data of installUsedSuite(), which both copies have. This file is written
    // after the cut, so it shows which copy was used since.
    static QString progressFile(int id) { return J2ME_PLIX_GetSuiteHome(id) + "/rms/level.db"; }

private:
    int m_phones = 0;
};

TEST_F(TwoCopies, TheNextOperationGoesOnFromTheCopyInUse)
{
    const std::pair<Registered, int> states[] = {{Registered::Original, 500},
                                                 {Registered::Both, 500},
                                                 {Registered::Both, 20000},
                                                 {Registered::Copy, 20000}};
    for (const auto& [registered, used] : states) {
        SCOPED_TRACE(testing::Message() << int(registered) << " using " << used);
        QString key = leaveTwoCopies(registered);
        // Only the used copy gets this file, so the suite that remains has to be made from that
        // copy.
        putFile(progressFile(used), "level 9");
        ASSERT_TRUE(moveAway(used));
        // The new identifier depends on the state that was settled first, so it is read from the
        // index.
        const int moved = indexedIds().value(0);
        expectWhollyAt(moved, key);
        EXPECT_EQ(contentOf(progressFile(moved)), "level 9");

        // A new phone in the same state, since the move above has settled the first one.
        // Uninstalling either copy must remove both.
        leaveTwoCopies(registered);
        EXPECT_TRUE(manager.uninstall(used, false, 0));
        EXPECT_THAT(indexedIds(), IsEmpty());
        EXPECT_THAT(pushRegistry().registrations(), IsEmpty());

        if (registered == Registered::Both)
            continue;
        key = leaveTwoCopies(registered);
        putFile(progressFile(used), "level 9");
        // Updates onto the device that the used copy is not on, so the progress has to cross over
        // with the update.
        const int updated = install(kSuite, used == 500 ? kToCard1 : kToPhone);
        expectOnlySuite(updated, key);
        EXPECT_EQ(contentOf(progressFile(updated)), "level 9");
    }
}

TEST_F(TwoCopies, RepeatingTheCutMoveFinishesIt)
{
    const QString key = leaveTwoCopies(Registered::Copy);
    // The user sees the suite on the phone again and repeats the move. It has to report success
    // and end with the one copy at 20000.
    ASSERT_TRUE(moveAway(500));
    EXPECT_EQ(takePromptTexts().last(), kMoved);
    expectWhollyAt(20000, key);
}

TEST_F(TwoCopies, BothStayWhenEachMayHaveBeenUsed)
{
    leaveTwoCopies(Registered::Both);
    // Each copy now holds something that the other lacks, so dropping either would lose data. The
    // unrelated install has to leave both.
    putFile(progressFile(500), "level 2");
    putFile(progressFile(20000), "level 9");
    install({.name = "Go"});
    EXPECT_EQ(contentOf(progressFile(500)), "level 2");
    EXPECT_EQ(contentOf(progressFile(20000)), "level 9");
}

// A hand-over asks for no reply, and the runtime may keep its end open until the client gives up
// waiting. That is no failure of the runtime: the install that settles the cut move still registers
// its own entries with it.
TEST_F(TwoCopies, AHandOverLeftOpenFailsNoRegistrationAfterIt)
{
    leaveTwoCopies(Registered::Copy);
    const qsizetype before = pushRegistry().requests().size();
    // Everything goes unanswered except the first registration, so the hand-over runs into silence
    // and the new suite's own entry is accepted.
    pushRegistry().answerAll(uqx::PushRegistry::Answer::Silence);
    pushRegistry().answerNthRegistration(1, uqx::PushRegistry::Answer::Accept);

    EXPECT_TRUE(tryInstall({.name = "Go",
                            .jadAttributes = {{"MIDlet-Push-1", "sms://:5000, games.Chess, *"}},
                            .baseName = "go"}))
        << "status " << manager.lastStatus();
    // Skips the requests made while the state was set up. What remains is the hand-over from
    // settling the cut move, then the registration of the new suite, told apart by their first
    // byte.
    const QList<QByteArray> requests = pushRegistry().requests().sliced(before);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0][0], AMS_PUSH_HAND_OVER);
    EXPECT_EQ(requests[1][0], AMS_PUSH_REGISTER);
    EXPECT_TRUE(pushRegistry().registrations().contains(
        uqx::PushRegistration{manager.lastSuiteId(), "games.Chess", "sms://:5000", "*"}));
}

class FaultyMove : public Move, public testing::WithParamInterface<short> {
protected:
    void SetUp() override { SKIP_UNLESS_FAULTS_CAN_BE_INJECTED(); }
};

TEST_P(FaultyMove, AFailingFileOperationNeverCostsTheSuite)
{
    int id = installUsedSuite(GetParam());
    int failures = 0;
    // Fails the first file operation, then the second, and so on. An empty result means that the
    // move ended before reaching that number, so all its operations have been tried.
    for (;; ++failures) {
        const Snapshot before = snapshot();
        const QString key = manager.lastAppKey();
        bool moved = false;
        const Fault fault = failFileOperation(failures + 1, [&] { moved = moveAway(id); });
        SCOPED_TRACE(fault.toStdString());
        // The move was undone and the push entry still belongs to the original. Nothing may have
        // changed, so the next number can be tried on the same phone.
        if (!moved && pushRegistry().registrations().value(0).suiteId == id) {
            ASSERT_THAT(changesBetween(before, snapshot()), IsEmpty());
            continue;
        }

        // Past the point of no return only the removal of the original can still fail, and never
        // leaves both listed: the move is done.
        EXPECT_TRUE(moved);
        const int newId = id == 500 ? 20000 : 500;
        EXPECT_THAT(indexedIds(), ElementsAre(newId));
        expectComplete(newId);
        // Compares the end of the entry, since the database named at its start depends on the
        // direction.
        EXPECT_THAT(groups(), ElementsAre(testing::Truly([&](const QString& group) {
                        return group.endsWith(key + ' ' + QString::number(newId));
                    })));
        if (moved)
            expectWhollyAt(newId, key);
        if (fault.isEmpty())
            break;
        // The suite has left its place, so the next round needs a new one to move in the same
        // direction.
        usePhone(QString::number(failures));
        id = installUsedSuite(GetParam());
    }
    // Without this the test would pass emptily if the injected failures no longer reached the
    // move.
    EXPECT_GT(failures, 20);
}

TEST_P(FaultyMove, APowerCutLeavesACompleteCopyAndTheNextInstallExactlyOne)
{
    int cuts = 0;
    for (;; ++cuts) {
        usePhone(QString::number(cuts));
        const int id = installUsedSuite(GetParam());
        const QString key = manager.lastAppKey();
        // The application manager may call while it holds the busy lock itself.
        const Fault cut = cutPowerAtFileOperation(cuts + 1, [&] {
            const uqx::BusyLock callers;
            moveAway(id);
        });
        if (cut.isEmpty())
            break;

        SCOPED_TRACE(cut.toStdString());
        // At no moment may the suite be missing from both databases.
        EXPECT_THAT(groups(), testing::Not(IsEmpty()));
        // One or two copies may be listed after a cut, and each that is listed has to be usable.
        for (const int copy : indexedIds())
            expectComplete(copy);

        // The target still takes installs, and gives them nothing of the half-made copy.
        const int other = install({.name = "Go"}, id == 500 ? kToCard1 : kToPhone);
        EXPECT_FALSE(hasSavedData(other));
        expectAgreement();
        // Removed again because expectWhollyAt() accepts no second suite.
        EXPECT_TRUE(manager.uninstall(other, false, 0));
        expectWhollyAt(indexedIds().value(0), key);
        // A move back and forth rewrites what a move writes, and sweeps what it staged.
        EXPECT_TRUE(moveAway(indexedIds().value(0)) && moveAway(indexedIds().value(0)));
        EXPECT_THAT(stagedCopies(), IsEmpty());
    }
    EXPECT_GT(cuts, 20);
    RecordProperty("kill_points", cuts);
}

// After a power cut during the move, the next transaction runs with memory card 1 out, and the one
// after it with the card back. The suite on the card is not gone while the card is out: once it is
// back, every listed suite has its group and menu item, and no app key has two groups.
TEST_P(FaultyMove, APowerCutFollowedByATransactionWithTheCardOutLeavesNoSuiteUnregistered)
{
    int cuts = 0;
    for (;; ++cuts) {
        usePhone(QString::number(cuts));
        const int id = installUsedSuite(GetParam());
        const Fault cut = cutPowerAtFileOperation(cuts + 1, [&] { moveAway(id); });
        if (cut.isEmpty())
            break;

        SCOPED_TRACE(cut.toStdString());
        removeCard();
        // This install has to settle the cut move without seeing the card, so it must not conclude
        // that a suite there is gone.
        install({.name = "Go"}, kToPhone);
        insertCard();
        install({.name = "Next", .baseName = "next"}, kToPhone);
        expectAgreement();
    }
    EXPECT_GT(cuts, 20);
}

// Memory card 1 is taken out at each step of the move, and put back. What the caller was told
// holds, and after the next install the suite is listed once, whole, and every listed suite has its
// group and menu item, and no group names a suite that is not listed.
TEST_P(FaultyMove, ACardTakenOutAtAnyStepCostsNoSuiteItsRegistration)
{
    for (const int step : {2, 5, 8, 15, 18, 20, 25, 30, 35, 40, 45}) {
        SCOPED_TRACE(step);
        usePhone(QString::number(step));
        // Another suite on the phone, whose registration must survive the move too. It is taken
        // out of the list further down.
        const int bystander = install({.name = "Go", .baseName = "go"}, kToPhone);
        const int id = installUsedSuite(GetParam());
        bool isOut = false;
        dialogs().watch([&](const uqx::Screen& screen) {
            const auto* bar = qobject_cast<const UProgressDlg*>(screen.window());
            // A step may be shown more than once, and other windows give a null bar. The flag
            // makes the card go out once, at the first showing of the step.
            if (!isOut && bar && bar->progress() == step) {
                isOut = true;
                removeCard();
            }
        });
        const bool moved = moveAway(id);
        // The watcher refers to variables of this round and would also be called during the
        // install below, so it is taken off first.
        dialogs().watch({});
        // If the step was never shown, the card stayed in and the round proved nothing.
        ASSERT_TRUE(isOut);
        insertCard();

        const int next = install({.name = "Next", .baseName = "next"}, kToPhone);
        expectAgreement();
        QList<int> suite = indexedIds();
        suite.removeAll(bystander);
        suite.removeAll(next);
        ASSERT_EQ(suite.size(), 1) << testing::PrintToString(suite);
        // The identifier changes with a completed move, so the suite must have kept it exactly
        // when the caller was told that the move failed.
        EXPECT_EQ(suite.first() == id, !moved);
        expectComplete(suite.first());
    }
}

/// Two programs of the phone, each calling the library in a process of its own.
class TwoCallers : public Move {
protected:
    void SetUp() override { SKIP_UNLESS_COPIES_MAY_START_THREADS(); }

    /// The identifier that the database gives the suite of that name.
    static int idOf(const QString& name)
    {
        // Searches by name because the identifier cannot be foretold when a move and an install
        // run at once. Gives -1 if no group has the name.
        for (const QString& group : groups()) {
            const QString database =
                group.section(' ', 0, 0) == "CardRegistry" ? cardDatabase() : phoneDatabase();
            if (groupOf(database, group.section(' ', 1, 1))["Name"] == name)
                return group.section(' ', 2).toInt();
        }
        return -1;
    }

    // Which process comes first varies between runs, so several rounds are needed to meet
    // different orders.
    static constexpr int kRounds = 12;
};

TEST_F(TwoCallers, OnlyOneOfTwoMovesOfASuiteWins)
{
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        usePhone(QString::number(round));
        const int id = installUsedSuite(round % 2 ? kToCard1 : kToPhone);
        const QString key = manager.lastAppKey();
        // runAtOnce() gives the number of calls that succeeded. Both ask for the same identifier,
        // which is gone once one move is done, so the other has to fail.
        EXPECT_EQ(runAtOnce([&] { return moveAway(id); }, [&] { return moveAway(id); }), 1);
        expectAgreement();
        expectWhollyAt(id == 500 ? 20000 : 500, key);
    }
}

TEST_F(TwoCallers, AnInstallBesideAnUninstallOrAMoveLosesNothing)
{
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        usePhone(QString::number(round));
        const int kept = installUsedSuite(kToPhone);
        const int removed = install({.name = "Go"});
        // Downloaded beforehand, so that only the install itself competes with the other call.
        const auto [jar, jad] = download({.name = "Shogi"});
        const auto installNew = [&] { return manager.install(jar, jad, kToCard1); };
        const auto uninstallOld = [&] { return manager.uninstall(removed, false, 0); };
        const auto moveKept = [&] { return moveAway(kept); };

        // Swaps the two calls from round to round, so that neither always has the first place.
        // Both must succeed, as they concern different suites.
        EXPECT_EQ(round % 2 ? runAtOnce(installNew, uninstallOld)
                            : runAtOnce(uninstallOld, installNew),
                  2);
        expectAgreement();
        EXPECT_EQ(indexedIds().size(), 2);
        expectComplete(kept);

        const auto [otherJar, otherJad] = download({.name = "Xiangqi"});
        // Both put a suite on card 1, so they compete for its next identifier and write to the
        // same index and database.
        EXPECT_EQ(
            runAtOnce(moveKept, [&] { return manager.install(otherJar, otherJad, kToCard1); }), 2);
        expectAgreement();
        EXPECT_EQ(indexedIds().size(), 3);
        expectComplete(idOf(kSuite.name));
    }
}

TEST_F(TwoCallers, AnUninstallBesideAMoveLeavesTheWholeSuiteOrNone)
{
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        usePhone(QString::number(round));
        const int id = installUsedSuite(kToPhone);
        const QString key = manager.lastAppKey();
        // Whichever call comes first takes the suite away from the identifier that the other one
        // names, so exactly one can succeed.
        EXPECT_EQ(runAtOnce([&] { return manager.uninstall(id, false, 0); },
                            [&] { return moveAway(id); }),
                  1);
        expectAgreement();
        // An empty index means that the uninstall won. Otherwise the move did, and the suite has
        // to be whole on the card.
        if (!indexedIds().isEmpty())
            expectWhollyAt(20000, key);
    }
}

// The parameter is the install flag, which makes each test run once from the phone to the card and
// once the other way.
INSTANTIATE_TEST_SUITE_P(Both, FaultyMove, testing::Values(kToPhone, kToCard1),
                         [](const auto& test) {
                             return test.param == kToPhone ? "FromPhone" : "FromCard";
                         });

} // namespace
} // namespace plix::test
