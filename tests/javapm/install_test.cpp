#include "frontend/hand_over.h"
#include "platform/am/am_mutex.h"
#include "platform/am/launcher_interface.h"
#include "platform/base/file_lock.h"
#include "platform/base/shared_folder.h"
#include "platform/base/unique_fd.h"
#include "platform/config/uconfig.h"
#include "storage/devices.h"
#include "storage/file_utils.h"
#include "storage/registry.h"
#include "storage/suite_index.h"
#include "tests/javapm/manager_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/fault_injection.h"
#include "tests/support/small_device.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>

#include <gmock/gmock.h>

#include <functional>
#include <optional>
#include <tuple>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plix::test {
namespace {

using testing::AnyOf;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;

const QString kFailed = "Installation failed.";
const QString kLauncher = "{52cf9003-ee08-442d-ab8f-d73ab537b2e8} ";

class Install : public ManagerTest {
protected:
    /// Installs over the air and returns the status.
    int installOta(const SuiteBuilder& suite, short flag)
    {
        return installOtaFrom(download(suite), flag);
    }

    int installOtaFrom(const SuiteFiles& files, short flag)
    {
        const auto& [jar, jad] = files;
        int status = 0;
        int timeout = 0;
        int id = 0;
        QString notifyUrl;
        QString nextUrl;
        QList<QString> deleteUrls;
        const bool installed = manager.installOTA(jar, jad, {}, {}, status, notifyUrl, timeout,
                                                  deleteUrls, nextUrl, id, flag);
        EXPECT_EQ(installed, status == 900);
        return status;
    }

    /// A hand-over package that asks for its install report to be queued.
    QString handOverPackage(const SuiteBuilder& suite)
    {
        const auto [jar, jad] = suite.writeTo(scratch("sender"));
        QString package;
        QString workDir;
        EXPECT_EQ(J2ME_JAM_ToQSDJar(jar, jad, package, workDir, true), 0);
        QString received = putFile(path("/diska/inbox/gift.jar"), contentOf(package));
        J2ME_PLIX_RmRf(workDir);
        return received;
    }

    /// Runs `update` in a copy of this process, which stops at the question titled `title` until
    /// this process has done `meanwhile`. True when the update succeeded.
    bool whileAsked(const QString& title, const std::function<bool()>& update,
                    const std::function<void()>& meanwhile)
    {
        int asked[2];
        int answer[2];
        EXPECT_EQ(::pipe(asked), 0);
        EXPECT_EQ(::pipe(answer), 0);
        QThreadPool::globalInstance()->waitForDone();
        const pid_t copy = ::fork();
        if (copy == 0) {
            dialogs().watch([&](const uqx::Screen& screen) {
                char go = 0;
                if (screen.read().title == title && ::write(asked[1], "?", 1) == 1)
                    std::ignore = ::read(answer[0], &go, 1);
            });
            ::_exit(update() ? 0 : 1);
        }
        // Once the copy has ended, a question that it never asked reads as the end of the pipe.
        ::close(asked[1]);
        ::close(answer[0]);
        char question = 0;
        if (::read(asked[0], &question, 1) == 1)
            meanwhile();
        std::ignore = ::write(answer[1], "!", 1);
        int status = -1;
        ::waitpid(copy, &status, 0);
        ::close(asked[0]);
        ::close(answer[1]);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    /// The work of another program that takes the lock of `lockFile` and keeps it for longer than
    /// a transaction waits for it.
    static std::function<bool()> keepingLocked(const QByteArray& lockFile)
    {
        return [lockFile] {
            const uqx::UniqueFd file(::open(lockFile.constData(), O_RDONLY));
            if (!file || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
                return false;
            ::usleep((uqx::kLockWaitMilliseconds + 1000) * 1000);
            return true;
        };
    }

    /// Lets the other program take the lock of `lockFile`, and waits until it has.
    static void letTakeLock(ProgramBeside& other, const QByteArray& lockFile)
    {
        other.go(0);
        const auto isLockedElsewhere = [&] {
            const uqx::UniqueFd file(::open(lockFile.constData(), O_RDONLY));
            return file && ::flock(file.get(), LOCK_EX | LOCK_NB) != 0;
        };
        other.waitUntil(isLockedElsewhere);
    }

    /// Has the user press Cancel when the progress reaches `step`, pass the unsigned warning and
    /// the device chooser, and then go on with the install.
    void goOnAfterCancellingAt(int step)
    {
        dialogs().cancelProgressAt(step);
        dialogs().answer({Key::Left, Key::Left, Key::Right}); // the warning, the chooser, "No"
    }

    /// Installs "Go" in a copy of this process, which presses Cancel at `step` and goes on. While
    /// the question is open, another program takes the lock file `lockName` of the MIDP home and
    /// keeps it for longer than the install waits for it. True when the install succeeded.
    bool installWhileLockIsKept(const QString& lockName, int step)
    {
        goOnAfterCancellingAt(step);
        const QByteArray lockFile = path("/uqxlocal/download/java/" + lockName).toUtf8();
        ProgramBeside other(keepingLocked(lockFile));
        const bool installed = whileAsked(
            "Install Cancel", [&] { return tryInstall({.name = "Go"}, kInteractive); },
            [&] { letTakeLock(other, lockFile); });
        std::ignore = dialogs().takeProblems(); // the copy that installed has used the answers
        EXPECT_TRUE(other.finish());
        return installed;
    }

    static void blockWithDirectory(const QString& file)
    {
        QFile::remove(file);
        ASSERT_TRUE(QDir().mkpath(file));
    }
};

TEST_F(Install, ANewSuiteGetsItsGroupMenuItemAndNotification)
{
    QCopListener listener(kRegistryChannel);
    const auto [jar, jad] = download({.name = "Città",
                                      .attributes = {{"MIDlet-Icon", "/i.png"}},
                                      .entries = {{"i.png", "pixels"}}});
    ASSERT_TRUE(manager.install(jar, jad, kToCard1));

    const QString key = manager.lastAppKey();
    const QString home = path("/mmc/mmca1/.system/java/DownloadApps/MIDlet20000");
    const QDate today = QDate::currentDate();
    const QString expected = R"([%1]
AppID={%1}
Type=2
BigIcon=Files/suiteicon.png
Icon=Files/suiteicon.png
LockValue=0
Name=Città
Exec=
Args=
Directory=%2
UserID=uqx
GroupID=uqx
Daemon=0
MassStorageStatus=1
InstalledDate=%3
JavaId=20000
Size=%4K
QpkgFile=
OsVersion=
Rotation=
FixedPosition=0
FixedAllPosition=0
Attribute=5
Visible=1
Eraseable=1)";
    EXPECT_EQ(QString(contentOf(cardDatabase())).trimmed(),
              expected.arg(key, home,
                           QString::asprintf("%d/%d/%d", today.year(), today.month(), today.day()),
                           QString::number(J2ME_PLIX_GetFolderSize(home) / 1000)));
    expectOnlySuite(20000, key);
    EXPECT_THAT(listener.take(), ElementsAre(installMessage(2, key, kJavaFolder)));
    EXPECT_EQ(manager.lastStatus(), 900);
    EXPECT_THAT(snapshotOf(path("/diska/downloads")), IsEmpty());
    EXPECT_FALSE(QFile::exists(marker(".installingid")));
    EXPECT_TRUE(uqx::BusyLock());
}

TEST_F(Install, TheFlagWordChoosesDeviceAndFolder)
{
    const struct {
        short flag;
        bool operatorSwitch;
        int id;
        QString folder;
    } cases[] = {
        {0x0100, false, 500, kJavaFolder},
        {0x0131, false, 20000, kNativeFolder},
        {0x0822, false, 60000, kJavaFolder},
        {0x0177, false, 500, kJavaFolder},
        {0x0130, true, 500, "b3e5a1c4-7d20-4f6b-9a58-0c1e6d94f273"},
    };
    for (const auto& [flag, operatorSwitch, id, folder] : cases) {
        SCOPED_TRACE(flag);
        usePhone(QString::number(flag));
        setSwitch(AM_Global::kTrvnFlexBit, operatorSwitch);
        install({}, flag);
        expectOnlySuite(id, manager.lastAppKey(), folder);
    }

    usePhone("interactive");
    dialogs().answer({Key::Left, choose("Phone"), Key::Right});
    install({}, 0x0031);
    expectOnlySuite(500, manager.lastAppKey());
}

TEST_F(Install, AnUpdateKeepsTheAppKeyAndItsSettingsOnEveryDevice)
{
    install();
    const QString key = manager.lastAppKey();
    UConfig database(phoneDatabase());
    database.writeEntry(key, "LockValue", 7);
    database.writeEntry(key, "FixedPosition", 8);
    database.writeEntry(key, "FixedAllPosition", 9);
    ASSERT_TRUE(database.flush());

    const struct {
        short flag;
        int device;
        int id;
        QString folder;
    } updates[] = {
        {kToPhone, 1, 500, kJavaFolder},
        {kToCard2, 3, 60000, kJavaFolder}, // shares the phone's database
        {0x0131, 2, 20000, kNativeFolder},
        {kToPhone, 1, 501, kJavaFolder},
    };
    QCopListener listener(kRegistryChannel);
    QString oldFolder = kJavaFolder;
    qsizetype padding = 0;
    for (const auto& [flag, device, id, folder] : updates) {
        SCOPED_TRACE(id);
        install({.padding = padding += 50000}, flag);
        expectOnlySuite(id, key, folder);
        const Group group = groupOf(device == 2 ? cardDatabase() : phoneDatabase(), key);
        const QString home = J2ME_PLIX_GetSuiteHome(id);
        EXPECT_EQ(group["Directory"], home);
        EXPECT_EQ(group["Size"], QString::number(J2ME_PLIX_GetFolderSize(home) / 1000) + 'K');
        EXPECT_EQ(group["LockValue"] + group["FixedPosition"] + group["FixedAllPosition"], "789");
        EXPECT_EQ(group["AppID"] == '{' + key + '}', id == 500);
        EXPECT_THAT(listener.take(), ElementsAre(uninstallMessage(key, oldFolder),
                                                 installMessage(device, key, folder)));
        EXPECT_FALSE(QFile::exists(marker(".updatingid")));
        oldFolder = folder;
    }
}

TEST_F(Install, ANewSuiteThatCannotBeRegisteredIsRemovedAndItsSourcesStay)
{
    for (const auto blocked : {phoneDatabase, menuTree}) {
        usePhone(QFileInfo(blocked()).fileName());
        blockWithDirectory(blocked());
        QCopListener listener(kRegistryChannel);
        const auto [jar, jad] = download({});
        const Snapshot downloads = snapshotOf(path("/diska/downloads"));

        EXPECT_FALSE(manager.install(jar, jad, kToPhone));
        EXPECT_EQ(manager.lastStatus(), 999);
        EXPECT_THAT(groups(), IsEmpty());
        EXPECT_THAT(indexedIds(), IsEmpty());
        EXPECT_THAT(snapshotOf(path("/diska/.system/java/DownloadApps")), IsEmpty());
        EXPECT_EQ(snapshotOf(path("/diska/downloads")), downloads);
        EXPECT_THAT(listener.take(), IsEmpty());
        EXPECT_FALSE(QFile::exists(marker(".installingid")));
        EXPECT_TRUE(uqx::BusyLock());
    }
}

/// A database of this many groups, each of them a few bytes.
QByteArray tinyGroups(int count)
{
    QByteArray text;
    for (int group = 0; group < count; ++group)
        text += '[' + QByteArray::number(group) + "]\n";
    return text;
}

TEST_F(Install, TakesACardsRegistryOfMillionsOfGroupsForUnreadableWithinLittleMemory)
{
    // Where a real card holds some hundreds.
    constexpr qint64 kMebibyte = qint64{1} << 20;
    const ChildRun ordinary = runInChild([&] { return tryInstall({.name = "Go"}, kToCard1); });
    ASSERT_EQ(ordinary.result, 1);
    usePhone("prepared card");
    putFile(cardDatabase(), tinyGroups(4'400'000));

    const ChildRun prepared = runInChild([&] { return tryInstall({}, kToCard1) ? 1 : 0; });

    EXPECT_EQ(prepared.result, 0);
    EXPECT_LT(prepared.grownBytes - ordinary.grownBytes, 32 * kMebibyte);
    EXPECT_THAT(indexedIds(), IsEmpty());
}

TEST_F(Install, TakesAPhoneDatabaseOfThousandsOfGroups)
{
    putFile(phoneDatabase(), tinyGroups(20'000));
    EXPECT_TRUE(tryInstall({}, kToPhone));
    EXPECT_EQ(UConfig(phoneDatabase()).getGroupsKeyList().size(), 20'001);
}

// An index written by hand, or by another program, may end without a line feed: the new suite's
// line is still a line of its own, and the last one stays as it was.
TEST_F(Install, ANewSuiteGetsALineOfItsOwnAfterALastLineWithoutALineFeed)
{
    const int first = install({.name = "First", .baseName = "first"});
    const QString index = path("/diska/.system/java/JAMInfo/index");
    const QByteArray lines = contentOf(index).chopped(1);
    ASSERT_TRUE(QFile::resize(index, lines.size()));

    const int second = install({.name = "Second", .baseName = "second"});
    EXPECT_TRUE(contentOf(index).startsWith(lines + '\n'));
    EXPECT_THAT(indexedIds(), ElementsAre(first, second));
}

// Only the first line of an identifier stands for its suite: a later one, such as a forged line
// that names another suite, makes no suite of it to update.
TEST_F(Install, ALaterLineOfAnIdentifierIsNoSuiteToUpdate)
{
    const int first = install({.name = "First", .baseName = "first"});
    const QString index = path("/diska/.system/java/JAMInfo/index");
    QFile file(index);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QByteArray::number(first).rightJustified(5, '0') +
               "||Second||Example Games||0.1||/diska/elsewhere||x\n");
    file.close();

    const int second = install({.name = "Second", .baseName = "second"});
    EXPECT_NE(second, first);
    EXPECT_THAT(indexedIds(), ElementsAre(first, first, second));
}

TEST_F(Install, AnUpdateThatCannotBeRegisteredSaysSoAndKeepsItsData)
{
    saveData(install());
    const QString key = manager.lastAppKey();
    blockWithDirectory(cardDatabase());

    // The new version has replaced the old one, but the application manager does not have it.
    EXPECT_EQ(installOta({.version = "2.0"}, kToCard1), 999);
    EXPECT_THAT(indexedIds(), ElementsAre(20000));
    EXPECT_TRUE(hasSavedData(20000));
    EXPECT_THAT(groups(), ElementsAre("InstalledDB " + key + " 500"));
    EXPECT_EQ(contentOf(marker(".updatingid")), "00500,20000");

    // The next install, even one that is refused, lets the group follow its suite.
    QDir().rmdir(cardDatabase());
    EXPECT_FALSE(tryInstall({.version = "1.0"}));
    expectOnlySuite(20000, key);
}

TEST_F(Install, AnUpdateOfASuiteWithoutAGroupSaysSoAndTheNextInstallRegistersIt)
{
    saveData(install());
    const QString key = manager.lastAppKey();
    {
        UConfig database(phoneDatabase(), false);
        database.clearGroup(key);
        ASSERT_TRUE(database.flush());
    }
    blockWithDirectory(menuTree());

    EXPECT_FALSE(tryInstall({.version = "2.0"}));
    EXPECT_EQ(manager.lastStatus(), 999);
    EXPECT_THAT(groups(), IsEmpty());
    ASSERT_TRUE(QDir().rmdir(menuTree()));
    install({.name = "Go", .baseName = "go"});
    expectAgreement();
    EXPECT_TRUE(hasSavedData(500));
    EXPECT_EQ(groups().filter(QRegularExpression(" 500$")).size(), 1);
}

TEST_F(Install, TheNextTransactionRegistersASuiteWhoseRegistrationWasCut)
{
    const auto installAnother = [&](int) {
        return tryInstall({.name = "Next", .baseName = "next"});
    };
    const struct {
        const char* name;
        bool groupWasWritten; // else the cut came before it
        bool databaseFailsFirst;
        std::function<bool(int bystander)> follow;
    } cases[] = {
        {"install", false, false, installAnother},
        {"move", false, false, [&](int id) { return manager.moveToCard(id, AM_Global::Card1); }},
        {"uninstall", true, false, [&](int id) { return manager.uninstall(id, false, 0); }},
        {"failed write", false, true, installAnother},
    };
    dialogs().acceptAll();
    for (const auto& [name, groupWasWritten, databaseFailsFirst, follow] : cases) {
        SCOPED_TRACE(name);
        usePhone(name);
        const int bystander = install({.name = "Go", .baseName = "go"});
        install({.name = "Città",
                 .attributes = {{"MIDlet-Icon", "/i.png"}},
                 .entries = {{"i.png", "pixels"}}},
                kToCard1);
        const QString oldKey = manager.lastAppKey();
        Group expected = groupOf(cardDatabase(), oldKey);
        expected.remove("AppID");

        cutRegistration(oldKey, groupWasWritten ? QString() : cardDatabase());
        putFile(marker(".installingid"), "20000");
        if (databaseFailsFirst) {
            blockWithDirectory(cardDatabase());
            EXPECT_TRUE(follow(bystander));
            EXPECT_EQ(contentOf(marker(".installingid")), "20000");
            EXPECT_THAT(indexedIds(), testing::Contains(20000));
            ASSERT_TRUE(QDir().rmdir(cardDatabase()));
        }
        QCopListener listener(kRegistryChannel);

        EXPECT_TRUE(follow(bystander));
        expectAgreement();
        const QStringList cardGroups =
            groups().filter(QRegularExpression("^CardRegistry .* 20000$"));
        ASSERT_EQ(cardGroups.size(), 1);
        const QString key = cardGroups.first().section(' ', 1, 1);
        EXPECT_EQ(key == oldKey, groupWasWritten);
        Group repaired = groupOf(cardDatabase(), key);
        EXPECT_EQ(repaired.take("AppID").size(), 38);
        EXPECT_EQ(repaired, expected);
        EXPECT_THAT(menuItems(), testing::Contains(kJavaFolder + ' ' + key));
        EXPECT_THAT(listener.take(), testing::Contains(installMessage(2, key, kJavaFolder)));
        EXPECT_FALSE(QFile::exists(marker(".installingid")));
    }
}

// While the user decides whether an update keeps the suite's data, another program removes the
// suite and is cut off at any point. The update says what happened: when it succeeds, the new
// version stays with the data through the next transaction, which else finishes the removal.
TEST_F(Install, AnUpdateAskedWhileARemovalOfItsSuiteIsCutOffSaysWhatHappened)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    dialogs().acceptAll();
    for (int cuts = 0;; ++cuts) {
        usePhone(QString::number(cuts));
        const int id = install({.name = "Go"});
        saveData(id);
        Fault cut;
        const bool updated = whileAsked(
            "Keep Data",
            [&] {
                return tryInstall({.name = "Go", .version = "2.0", .baseName = "go2"},
                                  kInteractive);
            },
            [&] {
                cut = cutPowerAtFileOperation(cuts + 1, [&] { manager.uninstall(id, false, 0); });
            });
        SCOPED_TRACE(cut.toStdString());

        EXPECT_TRUE(tryInstall({.name = "Chess", .baseName = "chess"}));
        EXPECT_EQ(QFile::exists(J2ME_PLIX_GetSuiteHome(id) + "/Files/go2.jar"), updated);
        if (updated) {
            EXPECT_TRUE(hasSavedData(id));
        }
        expectAgreement();
        if (cut.isEmpty())
            break;
    }
}

// While an install asks, another program is cut off and leaves its marker. The install then fails,
// and leaves that marker for the next transaction to settle.
TEST_F(Install, AnInstallThatFailsAfterAskingLeavesAnotherProgramsMarker)
{
    SKIP_UNLESS_COPIES_MAY_START_THREADS();
    const struct {
        const char* kind;
        QString title;
        std::optional<SuiteBuilder> installed;
        SuiteBuilder offered;
        QString marker;
        QByteArray ids;
    } cases[] = {
        {"install", "Install Cancel", std::nullopt, {.name = "Go"}, ".installingid", "00501"},
        {"update",
         "Keep Data",
         SuiteBuilder{.name = "Go"},
         {.name = "Go", .version = "2.0", .baseName = "go2"},
         ".updatingid",
         "00501,00501"},
    };
    dialogs().acceptAll();
    for (const auto& [kind, title, installed, offered, name, ids] : cases) {
        SCOPED_TRACE(kind);
        usePhone(kind);
        install({.name = "Chess", .baseName = "chess"});
        if (installed) {
            install(*installed);
        } else {
            // The first cancel check comes before the marker; the user goes on.
            goOnAfterCancellingAt(2);
        }

        bool wasAsked = false;
        EXPECT_FALSE(whileAsked(
            title, [&] { return tryInstall(offered, kInteractive); },
            [&] {
                wasAsked = true;
                putFile(marker(name), ids);
            }));
        std::ignore = dialogs().takeProblems(); // the copy that installed has used the answers
        EXPECT_TRUE(wasAsked);
        EXPECT_EQ(contentOf(marker(name)), ids);
        EXPECT_TRUE(tryInstall({.name = "Next", .baseName = "next"}));
        EXPECT_FALSE(QFile::exists(marker(name)));
        expectAgreement();
    }
}

// While the user decides whether to cancel an install whose marker is down, the other programs'
// transactions wait for the answer: none takes the marker for a leftover, and the install goes on
// once the user does.
TEST_F(Install, NoOtherTransactionRunsWhileTheUserDecidesOnCancelling)
{
    SKIP_UNLESS_COPIES_MAY_START_THREADS();
    dialogs().acceptAll();
    const int bystander = install({.name = "Chess", .baseName = "chess"});
    goOnAfterCancellingAt(9);

    bool wasAsked = false;
    EXPECT_TRUE(whileAsked(
        "Install Cancel", [&] { return tryInstall({.name = "Go"}, kInteractive); },
        [&] {
            wasAsked = true;
            EXPECT_FALSE(manager.uninstall(bystander, false, 0));
        }));
    std::ignore = dialogs().takeProblems(); // the copy that installed has used the answers
    EXPECT_TRUE(wasAsked);
    EXPECT_THAT(indexedIds(), ElementsAre(bystander, bystander + 1));
    expectAgreement();
}

// While the user decides on cancelling an install at its very end, the Java runtime takes the lock
// of the suites' settings and keeps it for longer than the install waits for it. The install then
// fails, and takes the suite away.
TEST_F(Install, AnInstallThatCannotGoOnAfterTheCancelQuestionFailsWhole)
{
    SKIP_UNLESS_COPIES_MAY_START_THREADS();
    dialogs().acceptAll();

    EXPECT_FALSE(installWhileLockIsKept(".SuiteSettings.lock", 20));
    EXPECT_THAT(indexedIds(), IsEmpty());
    EXPECT_FALSE(QFile::exists(marker(".installingid")));
    expectAgreement();
}

// An install settles the marker of one that was cut off before its suite was registered, and then
// asks its user whether to cancel. Meanwhile another program takes the transactions' lock and keeps
// it for longer than the install waits for it. The install fails, but the suite of the marker it
// settled is registered, now or by the next transaction.
TEST_F(Install, AnInstallThatLosesTheLockWhileAskingLeavesNoSuiteUnregistered)
{
    SKIP_UNLESS_COPIES_MAY_START_THREADS();
    dialogs().acceptAll();
    const int cut = install({.name = "Chess", .baseName = "chess"});
    const QString key = manager.lastAppKey();
    cutRegistration(key, phoneDatabase());
    putFile(marker(".installingid"), "00500");

    EXPECT_FALSE(installWhileLockIsKept(".JAMInfo.lock", 2));
    EXPECT_TRUE(tryInstall({.name = "Next", .baseName = "next"}));
    EXPECT_THAT(indexedIds(), testing::Contains(cut));
    const QStringList cutGroups = groups().filter(QRegularExpression(" 500$"));
    ASSERT_EQ(cutGroups.size(), 1);
    EXPECT_THAT(menuItems(),
                testing::Contains(kJavaFolder + ' ' + cutGroups.first().section(' ', 1, 1)));
    expectAgreement();
}

// An install was cut off once its suite was listed and before it was registered, on the phone or on
// memory card 1, and the next install is cut off at each of its file operations in turn. Whatever
// that one left, a clean install after it leaves every listed suite registered, and nothing
// registered that is not listed.
TEST_F(Install, ALeftoverIsRegisteredWhereverTheNextInstallIsCutOff)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    dialogs().acceptAll();
    for (const short leftoverOn : {kToPhone, kToCard1}) {
        SCOPED_TRACE(leftoverOn);
        int points = 0;
        for (int cuts = 0;; ++cuts, ++points) {
            usePhone(QString("%1-%2").arg(leftoverOn).arg(cuts));
            const int leftover = install({.name = "Chess", .baseName = "chess"}, leftoverOn);
            cutRegistration(manager.lastAppKey(),
                            leftoverOn == kToPhone ? phoneDatabase() : cardDatabase());
            putFile(marker(".installingid"), QByteArray::number(leftover).rightJustified(5, '0'));
            const SuiteFiles next = download({.name = "Go", .baseName = "go"});
            const Fault cut = cutPowerAtFileOperation(
                cuts + 1, [&] { manager.install(next.jar, next.jad, kToPhone); });
            SCOPED_TRACE(cut.toStdString());

            EXPECT_TRUE(tryInstall({.name = "Next", .baseName = "next"}));
            EXPECT_THAT(indexedIds(), testing::Contains(leftover));
            expectAgreement();
            EXPECT_THAT(stagedCopies(), IsEmpty());
            if (cut.isEmpty())
                break;
        }
        RecordProperty(leftoverOn == kToPhone ? "phone points" : "card points", points);
    }
}

// A suite on memory card 1 and one on the phone were each installed up to the engine's commit, and
// then the power was cut before their registration: the card was out at the next start, so its
// marker was kept aside while the phone's install ran. The next install settles what it can, and
// both suites are registered, by it or by the transaction after it.
TEST_F(Install, EachLeftoverThatAnInstallSettlesIsRegistered)
{
    dialogs().acceptAll();
    const int onCard = install({.name = "OnCard", .baseName = "oncard"}, kToCard1);
    const QString cardKey = manager.lastAppKey();
    const int onPhone = install({.name = "Chess", .baseName = "chess"}, kToPhone);
    const QString phoneKey = manager.lastAppKey();
    UConfig tree(menuTree(), false);
    QStringList items = tree.readListEntry(kJavaFolder, "Items", ';');
    for (const auto& [database, key] :
         {std::pair(cardDatabase(), cardKey), std::pair(phoneDatabase(), phoneKey)}) {
        UConfig file(database, false);
        file.clearGroup(key);
        ASSERT_TRUE(file.flush());
        items.removeAll(key);
    }
    tree.writeEntry(kJavaFolder, "Items", items, ';');
    ASSERT_TRUE(tree.flush());
    putFile(marker(".installingid_card1"), QByteArray::number(onCard));
    putFile(marker(".installingid"), QString("%1").arg(onPhone, 5, 10, QChar('0')).toUtf8());

    EXPECT_TRUE(tryInstall({.name = "Next", .baseName = "next"}, kToPhone));
    EXPECT_TRUE(tryInstall({.name = "Later", .baseName = "later"}, kToPhone));
    for (const int id : {onCard, onPhone}) {
        EXPECT_THAT(indexedIds(), testing::Contains(id));
        EXPECT_EQ(groups().filter(QRegularExpression(QString(" %1$").arg(id))).size(), 1) << id;
    }
    expectAgreement();
}

// A transaction on memory card 1 was cut off, and the card is out: its marker stays for when the
// card is back. A transaction on the phone meanwhile writes a marker of the same name, yet the
// card's transaction is settled once the card returns.
TEST_F(Install, AMarkerLeftForACardThatIsOutOutlivesATransactionOnThePhone)
{
    struct CutOff {
        const char* what;
        SuiteBuilder onPhone; ///< writes the same marker as the one that was cut off
        /// Leaves the card as the transaction did, and gives the check of its settling.
        std::function<std::function<void()>(int onCard)> leave;
    };
    const CutOff cutOffs[] = {
        {"an update once the old version was aside",
         {.name = "Go", .version = "2.0", .baseName = "go2"},
         [this](int onCard) -> std::function<void()> {
             const QString home = J2ME_PLIX_GetSuiteHome(onCard);
             EXPECT_TRUE(QDir().rename(home, home + "_bak"));
             const QByteArray id = QByteArray::number(onCard);
             putFile(marker(".updatingid"), id + ',' + id);
             return [=] {
                 EXPECT_TRUE(QFileInfo::exists(home));
                 EXPECT_TRUE(hasSavedData(onCard));
             };
         }},
        {"an install that had begun its home",
         {.name = "New", .baseName = "new"},
         [this](int onCard) -> std::function<void()> {
             const QString home = QFileInfo(J2ME_PLIX_GetSuiteHome(onCard)).path() + "/MIDlet" +
                                  QString::number(onCard + 1);
             putFile(home + "/Files/new.jar", "half of it");
             putFile(marker(".installingid"), QByteArray::number(onCard + 1));
             return [=] { EXPECT_FALSE(QFileInfo::exists(home)); };
         }},
    };
    for (const CutOff& cutOff : cutOffs) {
        SCOPED_TRACE(cutOff.what);
        usePhone(QString::number(cutOff.what[3]));
        dialogs().acceptAll();
        const int onCard = install({.name = "OnCard", .baseName = "oncard"}, kToCard1);
        saveData(onCard);
        install({.name = "Go", .baseName = "go"}, kToPhone);
        const std::function<void()> expectSettled = cutOff.leave(onCard);
        removeCard();

        EXPECT_TRUE(tryInstall(cutOff.onPhone, kToPhone));
        insertCard();
        EXPECT_TRUE(tryInstall({.name = "Next", .baseName = "next"}, kToPhone));
        expectSettled();
        expectAgreement();
    }
}

// A power cut during an update onto card 2, after its commit and before the suite's registration
// moved over, while a card's leftover was kept aside. The install that settles the update, though
// it is refused, registers the suite that remains, also when the kept leftover has come back in
// the update's place; that one waits for the next transaction.
TEST_F(Install, AnUpdateSettledBesideAKeptLeftoverIsRegistered)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    const struct {
        const char* what;
        short firstOn;
        QByteArray ids; ///< in the update's marker after the cut
        /// Keeps a leftover aside as a transaction on the phone would have, and tells which
        /// marker is left once the refused install has settled what it could.
        std::function<QByteArray()> keep;
    } cases[] = {
        {"a leftover of card 1, which is out", kToPhone, "00500,60000",
         [this] {
             putFile(marker(".updatingid_card1"), "20000,20000");
             removeCard();
             return QByteArray("20000,20000");
         }},
        {"the update itself, behind a leftover of the phone", kToCard1, "20000,60000",
         [this] {
             EXPECT_TRUE(QFile::rename(marker(".updatingid"), marker(".updatingid_card2")));
             putFile(marker(".updatingid"), "00500,00500");
             return QByteArray("20000,60000");
         }},
    };
    dialogs().acceptAll();
    for (const auto& [what, firstOn, ids, keep] : cases) {
        SCOPED_TRACE(what);
        int settled = 0;
        for (int cuts = 0;; ++cuts) {
            usePhone(QString::number(firstOn) + '-' + QString::number(cuts));
            install({.name = "Go"}, firstOn);
            const SuiteFiles files = download({.name = "Go", .version = "2.0", .baseName = "go2"});
            const Fault cut = cutPowerAtFileOperation(
                cuts + 1, [&] { manager.install(files.jar, files.jad, kToCard2); });
            if (cut.isEmpty())
                break;
            if (!QFile::exists(marker(".updatingid")) || contentOf(marker(".updatingid")) != ids)
                continue;
            SCOPED_TRACE(cut.toStdString());
            ++settled;
            const QByteArray left = keep();

            const SuiteBuilder tooBig{.name = "Big",
                                      .attributes = {{"MIDlet-Data-Size", "-2000000"}}};
            EXPECT_FALSE(tryInstall(tooBig, kToPhone));
            EXPECT_EQ(QFile::exists(marker(".updatingid")) ? contentOf(marker(".updatingid"))
                                                           : QByteArray(),
                      left);
            EXPECT_FALSE(QFile::exists(marker(".updatingid_card1")) ||
                         QFile::exists(marker(".updatingid_card2")));
            // What came back in a settled marker's place, the next transaction settles.
            EXPECT_TRUE(tryInstall({.name = "Next", .baseName = "next"}, kToPhone));
            expectAgreement();
        }
        EXPECT_GT(settled, 0);
    }
}

// Beside another program's transaction, which holds the settings lock too, a transaction gives up
// after one wait for the lock, not after a second one for the settings lock.
TEST_F(Install, ATransactionBesideAnotherFailsAfterOneWait)
{
    dialogs().acceptAll();
    const int id = install({.name = "Chess", .baseName = "chess"});
    const QByteArray locks[] = {path("/uqxlocal/download/java/.JAMInfo.lock").toUtf8(),
                                path("/uqxlocal/download/java/.SuiteSettings.lock").toUtf8()};
    const auto isLockedElsewhere = [&](const QByteArray& lockFile) {
        const uqx::UniqueFd file(::open(lockFile.constData(), O_RDONLY));
        return file && ::flock(file.get(), LOCK_EX | LOCK_NB) != 0;
    };
    ProgramBeside other([&] {
        const uqx::UniqueFd transactions(::open(locks[0].constData(), O_RDONLY));
        const uqx::UniqueFd settings(::open(locks[1].constData(), O_RDONLY));
        if (!transactions || !settings || ::flock(transactions.get(), LOCK_EX | LOCK_NB) != 0 ||
            ::flock(settings.get(), LOCK_EX | LOCK_NB) != 0)
            return false;
        ::usleep((2 * uqx::kLockWaitMilliseconds + 2000) * 1000);
        return true;
    });
    other.go(0);
    ASSERT_TRUE(other.waitUntil([&] { return isLockedElsewhere(locks[1]); }));

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(manager.uninstall(id, false, 0));
    // The other program keeps both locks beyond two whole waits, which a slow machine only
    // lengthens.
    EXPECT_LT(clock.elapsed(), 2 * uqx::kLockWaitMilliseconds);
    EXPECT_TRUE(other.finish());
}

// The markers' folder lies in the Java area, which every program of the phone may write, and any
// user may make it before the first transaction does. Who may rename a marker that root left there
// could turn an update's into a removal's, and have the next transaction remove the suite and its
// data.
TEST_F(Install, NoOtherUserTurnsAMarkerIntoAnotherOne)
{
    SKIP_UNLESS_ROOT();
    const auto asPhoneUser = [](const std::function<bool()>& attempt) {
        return succeedsAs(uqx::kPhoneUser, uqx::kJavaRuntimeGroup, attempt);
    };
    dialogs().acceptAll();
    for (const bool madeByOtherUser : {false, true}) {
        SCOPED_TRACE(madeByOtherUser ? "made by another user" : "made by the library");
        usePhone(madeByOtherUser ? "other" : "own");
        const int id = install({.name = "Go"});
        saveData(id);
        if (madeByOtherUser) {
            const QString folder = QFileInfo(marker({})).path();
            ASSERT_TRUE(QDir(folder).removeRecursively());
            ASSERT_TRUE(asPhoneUser([&] { return QDir().mkdir(folder); }));
        }

        // What an update that was cut off after its commit leaves.
        putFile(marker(".updatingid"), "00500,00500");
        asPhoneUser([&] { return QFile::rename(marker(".updatingid"), marker(".removingid")); });
        tryInstall({.name = "Chess", .baseName = "chess"});
        EXPECT_TRUE(indexedIds().contains(id));
        EXPECT_TRUE(hasSavedData(id));
        expectAgreement();
    }
}

TEST_F(Install, AnEarlyRefusalChangesNothingAndLeavesAnOldMarker)
{
    putFile(marker(".installingid"), "00500");
    const auto [jar, jad] = download({});
    const QString zip = putFile(path("/diska/chess.zip"), contentOf(jar));
    const QString junk = putFile(path("/diska/junk.jar"), "no archive");
    const QString orphan = putFile(path("/diska/orphan.jad"), contentOf(jad));
    const SuiteFiles cut =
        download({.jadAttributes = {{"MIDlet-Jar-Size", "1"}}, .baseName = "cut"});
    const Snapshot before = snapshot();
    dialogs().acceptAll();

    const auto refusal = [&](const QString& file, const QString& descriptor) {
        EXPECT_FALSE(manager.install(file, descriptor, kToPhone));
        EXPECT_THAT(changesBetween(before, snapshot()), IsEmpty());
        return std::pair(manager.lastStatus(), takePromptTexts().size());
    };
    using testing::Pair;
    EXPECT_THAT(refusal({}, orphan), Pair(906, 1));
    EXPECT_THAT(refusal(junk, {}), Pair(907, 1));
    EXPECT_THAT(refusal(zip, {}), Pair(907, 0));
    EXPECT_THAT(refusal(cut.jar, cut.jad), Pair(904, 0));

    const uqx::BusyLock lock;
    EXPECT_THAT(refusal(jar, jad), Pair(999, 1));
    EXPECT_FALSE(uqx::BusyLock()) << "released a lock that was not its own";
}

// With card 1 out, its mount point is a bare folder of the phone's, where a suite would be lost
// when the card comes back, and would take an identifier that the card's own suites hold.
TEST_F(Install, OntoACardThatIsOutIsRefusedWithNothingWritten)
{
    const struct {
        const char* card;
        short flag;
        int firstId;
        const char* mountPoint;
    } cards[] = {
        {"card 1", kToCard1, 20000, "/mmc/mmca1"},
        {"card 2", kToCard2, 60000, "/mmc/mmcb1"},
    };
    for (const auto& [card, flag, firstId, mountPoint] : cards) {
        SCOPED_TRACE(card);
        usePhone(card);
        const int onCard = install({.name = "OnCard", .baseName = "oncard"}, flag);
        ASSERT_EQ(onCard, firstId);
        // Out of its slot, a card leaves its mount point bare: a folder of phone memory.
        const QString slot = path(mountPoint);
        ASSERT_TRUE(QDir().rename(slot, slot + ".out") && QDir().mkpath(slot));

        for (const bool ota : {false, true}) {
            SCOPED_TRACE(ota ? "over the air" : "local");
            if (ota) {
                EXPECT_EQ(installOta({.name = "Go"}, flag), 999);
            } else {
                EXPECT_FALSE(tryInstall({.name = "Go"}, flag));
                EXPECT_EQ(manager.lastStatus(), 999);
            }
            EXPECT_THAT(
                QDir(slot).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                IsEmpty());
        }

        ASSERT_TRUE(QDir().rmdir(slot) && QDir().rename(slot + ".out", slot));
        EXPECT_TRUE(tryInstall({.name = "Go"}, flag));
        EXPECT_EQ(manager.lastSuiteId(), onCard + 1);
    }
}

TEST_F(Install, InteractiveFailuresAreReported)
{
    install({.version = "2.0"});
    setRunning(500);
    dialogs().acceptAll();
    const auto lastText = [&] { return takePromptTexts().value(1 /* after the warning */); };
    removeCard(); // so that no location is asked for

    EXPECT_EQ(installOta({.version = "1.0"}, kInteractive), 999);
    EXPECT_EQ(manager.lastStatus(), 956);
    EXPECT_EQ(lastText(), "This application already exists on your phone.");
    {
        const uqx::BusyLock lock;
        EXPECT_EQ(installOta({}, kInteractive), 999);
        EXPECT_EQ(lastText(), kFailed);
    }

    EXPECT_EQ(installOta({.version = "3.0"}, kInteractive), 999);
    EXPECT_EQ(lastText(), "Cannot install while the application is running.");
    EXPECT_FALSE(tryInstall({.version = "3.0"}, kInteractive));
    EXPECT_EQ(lastText(), kFailed);
    EXPECT_EQ(installOta({.version = "3.0"}, kToPhone), -5);
    EXPECT_THAT(takePromptTexts(), IsEmpty());
}

TEST_F(Install, TheMemoryFullReportNamesTheDeviceAndThisSuitesNeeds)
{
    const auto reportFor = [&](const SuiteBuilder& suite, const QString& location) {
        dialogs().answer({Key::Left, choose(location), Key::Left});
        EXPECT_FALSE(tryInstall(suite, kInteractive));
        EXPECT_EQ(dialogs().prompts().last().title, "Memory Full");
        return takePromptTexts().last();
    };
    // A device that cannot be examined counts as full.
    qputenv("FLASH_MOUNT_PATH", "/no/such/root/");
    qputenv("CARD1_MOUNT_PATH", "/no/such/root/");
    const SuiteBuilder needy{.jadAttributes = {{"Qon-Program-Space-Requirement", "1000"},
                                               {"Qon-Data-Space-Requirement", "200"}}};
    const QString details = "\n\nAdditional memory required:21680bytes\n"
                            "Data space:200bytes\nProgram space:1000bytes";

    EXPECT_EQ(reportFor(needy, "Removable memory card"), "Your memory card is full." + details);
    EXPECT_EQ(reportFor(needy, "Phone"), "Your phone memory is full." + details);
    EXPECT_EQ(reportFor({.withJad = false}, "Phone"), "Your phone memory is full.");
}

TEST_F(Install, TheLaunchOfferStartsTheChosenMidlet)
{
    const QString question = "\n\nWould you like to launch the application now?";
    dialogs().answer({Key::Left, choose("Phone"), Key::Left});
    install({.name = "100%1 Città"}, kInteractive);
    EXPECT_EQ(dialogs().prompts().last().title, "Install Successful");
    EXPECT_EQ(takePromptTexts().last(),
              "100%1 Città has been successfully installed. The application is now located in "
              "Games on the Main Menu." +
                  question);

    const int id =
        install({.name = "Three", .midlets = {"One, , a.One", "Två, , a.Two", "Три, , a.Three"}});
    dialogs().answer({choose("Två"), Key::Right, Key::Right});
    manager.popupLaunchDlg(id);
    EXPECT_THAT(dialogs().prompts().last().items, ElementsAre("One", "Två", "Три"));
    EXPECT_EQ(takePromptTexts().last(),
              "Three has been successfully installed. The application suite is now located in "
              "Games on the Main Menu." +
                  question);

    for (const int declinedOrUnknown : {id, 500, 777})
        manager.popupLaunchDlg(declinedOrUnknown);
    EXPECT_THAT(uqx::recordedLaunches(),
                ElementsAre(kLauncher + "-launch 500", kLauncher + "-launch 501 -class a.Two"));
}

TEST_F(Install, OnlyAHandOverPackagesOwnReportWaitsForTheNextDownload)
{
    const auto notifying = [](const QString& name) {
        return SuiteBuilder{
            .name = name, .attributes = {{"MIDlet-Install-Notify", "http://shop.example/" + name}}};
    };
    const QString package = handOverPackage(notifying("gift"));
    dialogs().answer(Key::Right);
    EXPECT_FALSE(manager.install(package, {}, kToPhone));
    EXPECT_EQ(manager.lastStatus(), 902);

    dialogs().answer(Key::Left);
    EXPECT_TRUE(manager.install(package, {}, kToPhone));
    EXPECT_FALSE(QFile::exists(package));
    EXPECT_THAT(snapshotOf(path("/tmp/.plixtmp")), IsEmpty());
    install(notifying("local"));

    const auto [jar, jad] = download(notifying("bought"));
    QList<int> statuses;
    QList<QString> urls;
    QList<QString> deleteUrls;
    QString nextUrl;
    int timeout = 0;
    int id = 0;
    EXPECT_TRUE(manager.install(jar, jad, {}, {}, statuses, urls, timeout, deleteUrls, nextUrl, id,
                                kToPhone));
    EXPECT_EQ(id, 502);
    EXPECT_THAT(statuses, ElementsAre(900, 900));
    EXPECT_THAT(urls, ElementsAre("http://shop.example/bought", "http://shop.example/gift"));
    EXPECT_FALSE(QFile::exists(path("/diska/.system/java/JAMInfo/qsdPostlist")));
}

TEST_F(Install, TheSuiteNameComesFromTheManifestThenTheDescriptor)
{
    const auto [jar, jad] =
        download({.name = "Città", .jadAttributes = {{"MIDlet-Name", "Other"}}});
    const auto nameOf = [&](const QString& jarPath, const QString& jadPath) {
        QString name = "stale";
        manager.getSuiteName(jarPath, jadPath, name);
        return QString::fromUtf8(name.toLatin1());
    };
    EXPECT_EQ(nameOf(jar, jad), "Città");
    EXPECT_EQ(nameOf(path("/missing.jar"), jad), "Other");
    EXPECT_EQ(nameOf({}, {}), "");
}

/// What a child gives when it may not mount a file system.
constexpr int kCannotMount = -1000;

class TooLittleRoom : public Install {
protected:
    /// Installs the suite over the air into a phone memory with that much room left, and gives the
    /// status. Unless the install succeeds, the phone's suites must stay as they were.
    int installWithRoom(const SuiteBuilder& suite, qint64 room)
    {
        const QString changes = scratch("changes");
        const SuiteFiles files = download(suite);
        const ChildRun run = runInChild([&] {
            if (!leaveRoomOnPhone(scratch("small phone"), room))
                return kCannotMount;
            // The folders of a device that has held no suite are made before its room is measured.
            for (const char* folder : {"DownloadApps", "JAMInfo"})
                QDir().mkpath(path("/diska/.system/java/") + folder);
            const Snapshot before = snapshotOf(path("/diska/.system"));
            const int status = installOtaFrom(files, kToPhone);
            const QStringList changed = changesBetween(before, snapshotOf(path("/diska/.system")));
            putFile(changes, status == 900 ? "" : changed.join('\n').toUtf8());
            return status;
        });
        if (run.result != kCannotMount) {
            EXPECT_EQ(contentOf(changes), "") << room;
        }
        QFile::remove(changes);
        QDir(scratch("small phone")).removeRecursively();
        return run.result;
    }
};

TEST_F(TooLittleRoom, IsToldSoAndKeepsNothingOfTheSuite)
{
    for (const bool isUpdate : {false, true}) {
        // The rule asks for less than the records take: some of these fail while they are written.
        QList<int> statuses;
        for (qint64 room = 16 * 1024; room <= 48 * 1024; room += 2 * 1024) {
            usePhone(QString("%1 %2").arg(isUpdate).arg(room));
            if (isUpdate)
                saveData(install());
            statuses += installWithRoom({.version = "2.0"}, room);
            if (statuses.last() == kCannotMount)
                GTEST_SKIP() << "this process may not mount a file system";
        }
        EXPECT_THAT(statuses, Each(AnyOf(900, 901))) << isUpdate;
        EXPECT_TRUE(std::ranges::is_sorted(statuses, std::greater<>())) << isUpdate;
        EXPECT_TRUE(statuses.contains(900) && statuses.contains(901)) << isUpdate;
    }
}

// An update of a phone suite onto a nearly full memory card, which may have room for the suite
// and not for its group: told that it succeeded, it has its group, in the card's database, and its
// menu item, and no group names the phone's copy.
TEST_F(TooLittleRoom, AnUpdateOntoTheCardToldDoneIsRegistered)
{
    constexpr int kToldDoneUnregistered = -900;
    QList<int> statuses;
    for (qint64 room = 32 * 1024; room <= 56 * 1024; room += 1024) {
        usePhone(QString::number(room));
        saveData(install({.name = "Chess"}, kToPhone));
        const SuiteFiles files = download({.name = "Chess", .version = "2.0"});
        const ChildRun run = runInChild([&] {
            if (!leaveRoomBelow(J2ME_PLIX_GetDeviceRoot(AM_Global::Card1), scratch("small card"),
                                room))
                return kCannotMount;
            const int status = installOtaFrom(files, kToCard1);
            return status == 900 && !registrationsAgree() ? kToldDoneUnregistered : status;
        });
        QDir(scratch("small card")).removeRecursively();
        if (run.result == kCannotMount)
            GTEST_SKIP() << "this process may not mount a file system";
        statuses += run.result;
    }
    EXPECT_THAT(statuses, testing::Not(testing::Contains(kToldDoneUnregistered)));
    EXPECT_TRUE(statuses.contains(900)) << testing::PrintToString(statuses);
}

TEST_F(TooLittleRoom, IsToldSoWhenTheDescriptorAsksForLessThanTheJarTakes)
{
    const SuiteBuilder understated = {
        .jadAttributes = {{"Qon-Program-Space-Requirement", "1000"}},
        .entries = {
            {.name = "level.bin", .content = QByteArray(256 * 1024, '\0'), .deflated = false}}};
    const int status = installWithRoom(understated, 64 * 1024);
    if (status == kCannotMount)
        GTEST_SKIP() << "this process may not mount a file system";
    EXPECT_EQ(status, 901);
}

struct Interruption {
    const char* name;
    bool isUpdate;
    short flag;
};

class InterruptedInstall : public Install, public testing::WithParamInterface<Interruption> {};

TEST_P(InterruptedInstall, RepeatingItLeavesOneSuiteWithOneGroupAndItsData)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    const bool isUpdate = GetParam().isUpdate;
    const short flag = GetParam().flag;
    const SuiteBuilder suite{.version = "2.0"};
    int cuts = 0;
    for (;; ++cuts) {
        usePhone(QString::number(cuts));
        // On the card for a first install, so that it meets a device that has never held a suite.
        const int bystander = install({.name = "Go"}, isUpdate ? kToPhone : kToCard1);
        saveData(bystander);
        const Snapshot bystanderFiles = snapshotOf(J2ME_PLIX_GetSuiteHome(bystander));
        if (isUpdate)
            saveData(install());
        const QString oldKey = manager.lastAppKey();
        const SuiteFiles files = download(suite);
        const Fault cut =
            cutPowerAtFileOperation(cuts + 1, [&] { manager.install(files.jar, files.jad, flag); });
        if (cut.isEmpty())
            break;

        SCOPED_TRACE(cut.toStdString());
        const int id = install(suite, flag);
        EXPECT_EQ(snapshotOf(J2ME_PLIX_GetSuiteHome(bystander)), bystanderFiles);
        EXPECT_TRUE(manager.uninstall(bystander, false, 0));
        expectOnlySuite(id, isUpdate ? oldKey : manager.lastAppKey());
        EXPECT_TRUE(manager.ifExistInstalledJavaSuite(id));
        EXPECT_EQ(hasSavedData(id), isUpdate);
        EXPECT_THAT(stagedCopies(), IsEmpty());
    }
    EXPECT_GT(cuts, 10);
    RecordProperty("kill_points", cuts);
}

/// True when both names lead to one file: a change through one is a change through the other.
bool isSameFile(const QString& first, const QString& second)
{
    struct stat one {};
    struct stat other {};
    return ::stat(first.toUtf8().constData(), &one) == 0 &&
           ::stat(second.toUtf8().constData(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

QString indexLineOf(int id)
{
    QString index;
    J2ME_PLIX_GetIndexById(id, index);
    for (const QString& line : QString(contentOf(index)).split('\n')) {
        if (line.startsWith(QString::number(id).rightJustified(5, '0') + "||"))
            return line;
    }
    return {};
}

TEST_P(InterruptedInstall, LeavesTheDownloadOrTheSuiteAndEachVersionItsOwnPushEntries)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    const auto pushingOn = [](const char* version, const char* port) {
        return SuiteBuilder{.version = version,
                            .jadAttributes = {{"MIDlet-Push-1", QString("datagram://:") + port +
                                                                    ", games.Chess, *"}}};
    };
    const auto portOf = [](const QString& version) { return version == "2.0" ? "6000" : "5000"; };
    int cuts = 0;
    for (;; ++cuts) {
        usePhone(QString::number(cuts));
        if (GetParam().isUpdate)
            install(pushingOn("1.0", "5000"));
        const SuiteFiles files = download(pushingOn("2.0", "6000"));
        const QByteArray jar = contentOf(files.jar);
        const Fault cut = cutPowerAtFileOperation(
            cuts + 1, [&] { manager.install(files.jar, files.jad, GetParam().flag); });
        if (cut.isEmpty())
            break;

        SCOPED_TRACE(cut.toStdString());
        install({.name = "Go", .baseName = "go"}, GetParam().flag);
        // Removing the old copy of an update across devices leaves the new one whole, if any.
        if (GetParam().flag == kToCard1)
            manager.uninstall(500, false, 0);
        expectAgreement();
        QList<uqx::PushRegistration> expected;
        bool isUpdated = false;
        for (const int id : indexedIds()) {
            EXPECT_TRUE(manager.ifExistInstalledJavaSuite(id)) << id;
            EXPECT_THAT(QDir(J2ME_PLIX_GetSuiteHome(id) + "/Files").entryList({"*.ss"}),
                        testing::SizeIs(1))
                << id;
            // Whoever may write the download must not reach the verified JAR through it.
            J2ME_PLIX_Registry registry(id);
            EXPECT_EQ(registry.parseRegistry(), 0) << id;
            EXPECT_FALSE(isSameFile(registry.jarPath, files.jar)) << id;
            const QStringList fields = indexLineOf(id).split("||");
            if (fields.value(1) != "Chess")
                continue;
            isUpdated = isUpdated || fields.value(3) == "2.0";
            expected += uqx::PushRegistration{
                id, "games.Chess", QByteArray("datagram://:") + portOf(fields.value(3)), "*"};
        }
        EXPECT_EQ(pushRegistry().registrations(), expected);
        // Until the new version is in place, the download is still there.
        EXPECT_TRUE(isUpdated || contentOf(files.jar) == jar);
    }
    EXPECT_GT(cuts, 10);
}

INSTANTIATE_TEST_SUITE_P(PowerCut, InterruptedInstall,
                         testing::Values(Interruption{"FirstInstall", false, kToPhone},
                                         Interruption{"Update", true, kToPhone},
                                         Interruption{"UpdateAcrossDevices", true, kToCard1}),
                         [](const auto& test) { return test.param.name; });

} // namespace
} // namespace plix::test
