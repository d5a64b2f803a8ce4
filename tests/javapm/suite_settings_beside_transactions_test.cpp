// The settings windows and the Java runtime are programs of their own: what they store in a suite's
// permission file and registry meets the installs, moves and removals of other programs.

#include "platform/base/file_lock.h"
#include "platform/base/unique_fd.h"
#include "security/permission_store.h"
#include "storage/registry.h"
#include "storage/suite_index.h"
#include "storage/suite_queries.h"
#include "tests/javapm/manager_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/fault_injection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>
#include <tuple>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plix::test {
namespace {

constexpr int kHttp = 2;
constexpr int kSms = 11;
constexpr int kMovedId = 20000;
constexpr char kProfile[] = "Operator WAP";

/// A change that another program makes to a suite; true when it reported success.
using Change = std::function<bool(int id)>;

bool storeBlanketHttp(int id)
{
    return J2ME_PLIX_SetPermission(id, kHttp, J2ME_SEC_Permission::BLANKET) == 0;
}

bool storeProfile(int id)
{
    J2ME_PLIX_Registry registry(id);
    if (registry.parseRegistry() != 0)
        return false;
    registry.setConnectionProfile(kProfile);
    return registry.updateRegistry() == 1;
}

struct SavedSetting {
    const char* name;
    Change change;
    std::function<bool(int id)> isStored;
};

const SavedSetting kSettings[] = {
    {"permission level", storeBlanketHttp,
     [](int id) { return J2ME_PLIX_GetPermission(id, kHttp) == J2ME_SEC_Permission::BLANKET; }},
    {"connection profile", storeProfile,
     [](int id) {
         QString profile;
         J2ME_PLIX_GetConnectionProfileFromReg(id, profile);
         return profile == kProfile;
     }},
};

/// Waits for a forked child; its exit code, or -1 when it did not exit by itself.
int exitCodeOf(pid_t child)
{
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SuiteSettings : public ManagerTest {
protected:
    SuiteSettings() { dialogs().acceptAll(); }

    /// Runs `change` on the suite in another program once the move to card 1 has listed the moved
    /// suite, and lets the move go on once the change is done or has waited a while. True when the
    /// change reported success.
    bool changeDuringMove(int id, const Change& change)
    {
        ProgramBeside other([&] { return change(id); });
        constexpr int kPatienceMilliseconds = 1000;
        const QString index = path("/mmc/mmca1") + "/.system/java/JAMInfo/index_card1";
        const QByteArray movedLine = QByteArray::number(kMovedId) + "||";
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QFile file(index);
            if (!other.hasGone() && file.open(QIODevice::ReadOnly) &&
                file.readAll().contains(movedLine))
                other.go(kPatienceMilliseconds);
        });
        poll.start(0);
        EXPECT_TRUE(manager.moveToCard(id, AM_Global::Card1));
        poll.stop();
        EXPECT_TRUE(other.hasGone());
        return other.finish();
    }

    /// Offers version 2.0 of the installed suite "Go" with Cancel pressed at `cancelAt`. While the
    /// user is asked whether to cancel, `meanwhile` runs, then another program makes the setting's
    /// change, and then the user cancels. True when the change reported success.
    bool storeWhileAnUpdateIsCancelled(int id, const SavedSetting& setting, int cancelAt,
                                       const std::function<void()>& meanwhile = {})
    {
        ProgramBeside runtime([&] { return setting.change(id); });
        bool wasAsked = false;
        dialogs().watch([&](const uqx::Screen& screen) {
            if (!wasAsked && screen.read().title == "Update Cancel") {
                wasAsked = true;
                if (meanwhile)
                    meanwhile();
                runtime.go(2 * uqx::kLockWaitMilliseconds);
                dialogs().answer(Key::Left); // "Yes": the update is undone
            }
        });
        dialogs().cancelProgressAt(cancelAt);

        EXPECT_FALSE(tryInstall({.name = "Go", .version = "2.0", .baseName = "go2"}, kInteractive));
        EXPECT_TRUE(wasAsked);
        return runtime.finish();
    }
};

// Saved while the suite moves, a setting reaches the moved suite, or its save says it failed.
TEST_F(SuiteSettings, ASettingSavedDuringAMoveIsKeptOrReportedLost)
{
    for (const SavedSetting& setting : kSettings) {
        SCOPED_TRACE(setting.name);
        usePhone(setting.name);
        const int id = install({.name = "Chess"});
        if (changeDuringMove(id, setting.change)) {
            EXPECT_TRUE(setting.isStored(kMovedId));
        }
    }
}

// Two programs store one level each, at the same moment: both levels stay.
TEST_F(SuiteSettings, TwoProgramsStoringLevelsOfOneSuiteLoseNeither)
{
    const int id = install({.name = "Chess"});
    QThreadPool::globalInstance()->waitForDone();
    constexpr int kRounds = 100;
    for (int round = 0; round < kRounds; ++round) {
        const char first = round % 2 ? J2ME_SEC_Permission::BLANKET : J2ME_SEC_Permission::SESSION;
        const char second = round % 2 ? J2ME_SEC_Permission::SESSION : J2ME_SEC_Permission::BLANKET;
        ASSERT_EQ(J2ME_PLIX_SetPermission(id, kHttp, second), 0);
        ASSERT_EQ(J2ME_PLIX_SetPermission(id, kSms, first), 0);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t children[2];
        for (int n = 0; n < 2; ++n) {
            children[n] = ::fork();
            if (children[n] == 0) {
                ::close(ready[1]);
                char go = 0;
                std::ignore = ::read(ready[0], &go, 1);
                const int stored = n == 0 ? J2ME_PLIX_SetPermission(id, kHttp, first)
                                          : J2ME_PLIX_SetPermission(id, kSms, second);
                ::_exit(stored == 0 ? 0 : 1);
            }
        }
        ::close(ready[0]);
        ::close(ready[1]); // both go at once
        for (const pid_t child : children)
            ASSERT_EQ(exitCodeOf(child), 0);
        ASSERT_EQ(J2ME_PLIX_GetPermission(id, kHttp), first) << "round " << round;
        ASSERT_EQ(J2ME_PLIX_GetPermission(id, kSms), second) << "round " << round;
    }
}

// The settings window saves again and again while the application manager removes the suite:
// the removal takes all of it, or fails and leaves it whole.
TEST_F(SuiteSettings, SavesBesideAnUninstallLeaveTheSuiteWholeOrGone)
{
    QThreadPool::globalInstance()->waitForDone();
    constexpr int kRounds = 15;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        usePhone("round" + QString::number(round));
        const int id = install({.name = "Chess"});
        const QString home = J2ME_PLIX_GetSuiteHome(id);
        int stop[2];
        ASSERT_EQ(::pipe(stop), 0);
        ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
        const pid_t child = ::fork();
        if (child == 0) {
            char byte = 0;
            while (::read(stop[0], &byte, 1) != 1)
                storeProfile(id);
            ::_exit(0);
        }
        ::usleep(2000);
        const bool removed = manager.uninstall(id, false, 0);
        std::ignore = ::write(stop[1], "s", 1);
        exitCodeOf(child);
        ::close(stop[0]);
        ::close(stop[1]);

        const bool listed = indexedIds().contains(id);
        EXPECT_EQ(removed, !listed);
        EXPECT_EQ(QFileInfo::exists(home), listed)
            << QDir(home)
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                   .join(',')
                   .toStdString();
        EXPECT_EQ(!groups().isEmpty(), listed);
        EXPECT_EQ(!menuItems().isEmpty(), listed);
    }
}

// No program asks the user a question while it holds the lock that every store takes: the Java
// runtime stores a level, and the settings window a setting, while an install waits. Only the
// suite that the install may still undo refuses them, at once.
TEST_F(SuiteSettings, AreSavedWhileAnInstallWaitsForTheUser)
{
    constexpr int kNoCancel = -1;
    const struct {
        const char* prompt;
        QString title;
        std::optional<SuiteBuilder> installed;
        SuiteBuilder offered;
        int cancelAt;
        bool ofOfferedSuite; // else of the suite beside it
    } cases[] = {
        {"unsigned suite", "Go", std::nullopt, {.name = "Go"}, kNoCancel, false},
        {"keep data",
         "Keep Data",
         SuiteBuilder{.name = "Go"},
         {.name = "Go", .version = "2.0", .baseName = "go2"},
         kNoCancel,
         false},
        {"cancel question", "Install Cancel", std::nullopt, {.name = "Go"}, 9, false},
        {"cancel question of a listed update",
         "Update Cancel",
         SuiteBuilder{.name = "Go"},
         {.name = "Go", .version = "2.0", .baseName = "go2"},
         20,
         true},
    };
    for (const auto& [prompt, title, installed, offered, cancelAt, ofOfferedSuite] : cases) {
        SCOPED_TRACE(prompt);
        usePhone(prompt);
        const int bystander = install({.name = "Chess"});
        const int replaced = installed ? install(*installed) : -1;
        const int changed = ofOfferedSuite ? replaced : bystander;
        // Made before the install takes the lock, of which a copy of this process would have a
        // share.
        ProgramBeside runtime([&] {
            return std::ranges::all_of(
                kSettings, [&](const SavedSetting& setting) { return setting.change(changed); });
        });
        qint64 waitedMilliseconds = -1;
        dialogs().watch([&](const uqx::Screen& screen) {
            if (waitedMilliseconds < 0 && screen.read().title == title) {
                QElapsedTimer clock;
                clock.start();
                runtime.go(2 * uqx::kLockWaitMilliseconds);
                waitedMilliseconds = clock.elapsed();
                if (cancelAt != kNoCancel)
                    dialogs().answer(Key::Right); // "No": the install goes on
            }
        });
        if (cancelAt != kNoCancel)
            dialogs().cancelProgressAt(cancelAt);

        EXPECT_TRUE(tryInstall(offered, kInteractive));
        EXPECT_EQ(runtime.finish(), !ofOfferedSuite);
        EXPECT_GE(waitedMilliseconds, 0);
        // The question stays open until the runtime is done, so a wait for a lock would be a whole
        // one.
        EXPECT_LT(waitedMilliseconds, uqx::kLockWaitMilliseconds);
        for (const SavedSetting& setting : kSettings)
            EXPECT_EQ(setting.isStored(changed), !ofOfferedSuite) << setting.name;
        expectAgreement();
    }
}

// The Java runtime stores a level, and the settings window a setting, of the suite that an update
// replaces while the user decides to cancel the update: what was reported stored stays stored on
// the version that remains.
TEST_F(SuiteSettings, AStoreWhileTheUserCancelsAnUpdateIsKeptOrReportedLost)
{
    for (const int cancelAt : {3, 16, 20}) {
        for (const SavedSetting& setting : kSettings) {
            SCOPED_TRACE(testing::Message() << setting.name << " at " << cancelAt);
            usePhone(QString("%1 %2").arg(setting.name).arg(cancelAt));
            const int id = install({.name = "Go"});
            if (storeWhileAnUpdateIsCancelled(id, setting, cancelAt)) {
                EXPECT_TRUE(setting.isStored(id));
            }
            expectAgreement();
        }
    }
}

// Another program keeps the lock by which an update tells that its records may still be undone
// until the update has given up waiting for it. The update then asks its last question with the
// stores waiting: a level stored meanwhile is not reported stored and then lost.
TEST_F(SuiteSettings, AStoreBesideAnUpdateThatCannotTellOfItsRecordsWaits)
{
    const int id = install({.name = "Go"});
    const QByteArray lockFile =
        path("/uqxlocal/download/java/JAMInfo/.UndoableRecords.lock").toUtf8();
    const QString letGo = scratch("let go");
    ProgramBeside holder([&] {
        const uqx::UniqueFd file(::open(lockFile.constData(), O_RDONLY | O_CREAT, 0640));
        if (!file || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            return false;
        while (!QFile::exists(letGo))
            ::usleep(1000);
        return true;
    });
    holder.go(0);
    const SavedSetting& level = kSettings[0];

    const bool stored = storeWhileAnUpdateIsCancelled(id, level, 20, [&] {
        putFile(letGo, "");
        EXPECT_TRUE(holder.finish());
    });
    if (stored) {
        EXPECT_TRUE(level.isStored(id));
    }
    expectAgreement();
}

// Before the update moves the old version aside, the user who cancels it keeps that version as it
// is: a level or setting stored while the user decides has nothing to lose, and is stored.
TEST_F(SuiteSettings, AStoreBeforeTheOldVersionIsMovedAsideIsMade)
{
    constexpr int kCancelAt = 3;
    for (const SavedSetting& setting : kSettings) {
        SCOPED_TRACE(setting.name);
        usePhone(QString("before ") + setting.name);
        const int id = install({.name = "Go"});
        EXPECT_TRUE(storeWhileAnUpdateIsCancelled(id, setting, kCancelAt));
        EXPECT_TRUE(setting.isStored(id));
        expectAgreement();
    }
}

// A card's file system has no owners: anyone may put a file at the name of its index's backup, or
// take one away, while an update of one of its suites asks whether to cancel. Neither decides
// whether the cancel may take a store back: before the old version is moved aside the store is
// made, and once the records are written what is reported stored stays stored.
TEST_F(SuiteSettings, AStoreBesideAnUpdateOnACardIsNotDecidedByWhatAnyoneLeavesOnTheCard)
{
    const QString backup = "/.system/java/JAMInfo/index_card1_bak";
    const struct {
        const char* name;
        int cancelAt;
        std::function<bool(const QString& backup)> tamper;
        bool isMade; ///< the store must succeed, not only be kept if it reports success
    } cases[] = {
        {"a backup put there early", 3, [](const QString& at) { return putFile(at, "x\n") == at; },
         true},
        {"the backup taken away late", 20, [](const QString& at) { return QFile::remove(at); },
         false},
    };
    for (const auto& [name, cancelAt, tamper, isMade] : cases) {
        for (const SavedSetting& setting : kSettings) {
            SCOPED_TRACE(testing::Message() << name << ", " << setting.name);
            usePhone(QString("%1 %2").arg(name, setting.name));
            const int id = install({.name = "Go"}, kToCard1);
            dialogs().answer({Key::Left, choose("Removable memory card")});

            const bool stored = storeWhileAnUpdateIsCancelled(
                id, setting, cancelAt, [&] { EXPECT_TRUE(tamper(path("/mmc/mmca1") + backup)); });
            EXPECT_EQ(indexedIds(), QList<int>{id});
            EXPECT_TRUE(stored || !isMade);
            if (stored) {
                EXPECT_TRUE(setting.isStored(id));
            }
        }
    }
}

// A stored level is on the medium before its store reports success: a flush that fails is a
// store that failed.
TEST_F(SuiteSettings, AStoredLevelIsFlushedBeforeItIsReported)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    const int id = install({.name = "Chess"});
    bool isFlushed = false;
    for (int nth = 1;; ++nth) {
        int stored = 0;
        const Fault fault = failFileOperation(nth, [&] { stored = storeBlanketHttp(id) ? 0 : 1; });
        if (fault.isEmpty())
            break;
        if (fault.contains("fsync")) {
            isFlushed = true;
            EXPECT_NE(stored, 0) << fault.toStdString();
        }
    }
    EXPECT_TRUE(isFlushed);
}

} // namespace
} // namespace plix::test
