/*
 * Drives manager.uninstall() on a test phone and compares its result with what it leaves: prompts,
 * files, index, registry groups, menu items and messages on the registry channel. Answers to
 * dialogs are queued before the call, and snapshots and channel listeners are taken after the
 * suite is installed, so that the install itself does not count. Later tests make the nth file
 * operation fail or cut the power there, counting nth up from 1 until a run meets no fault.
 */
#include "engine/removal.h"
#include "storage/suite_index.h"
#include "tests/javapm/manager_fixture.h"
#include "tests/support/fault_injection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>

namespace plix::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

using Uninstall = ManagerTest;

// Right declines the question, so uninstall() returns false and the suite must stay as it was. The
// suites of earlier cases are still installed in later ones, hence a snapshot for each case.
TEST_F(Uninstall, TheQuestionNamesWhatWouldBeDeleted)
{
    // One application gives the short question by its name; two MIDlets are listed by name, one to
    // a line, before a question about the entire suite; a MIDlet-Delete-Confirm attribute goes in
    // front, with a blank line after it.
    const std::pair<SuiteBuilder, QString> cases[] = {
        {{.name = "Città"}, "Would you like to delete Città?"},
        {{.name = "Two", .midlets = {"Två, , a.Two", "Три, , a.Three"}},
         "Två\nТри\nWould you like to delete the entire suite and all data?"},
        {{.name = "Go", .jadAttributes = {{"MIDlet-Delete-Confirm", "Adjö, scores!"}}},
         "Adjö, scores!\n\nWould you like to delete Go?"},
    };
    for (const auto& [suite, question] : cases) {
        const int id = install(suite);
        const Snapshot before = snapshot();
        dialogs().answer(Key::Right);
        EXPECT_FALSE(manager.uninstall(id, true, 0));
        EXPECT_THAT(takePromptTexts(), ElementsAre(question));
        EXPECT_THAT(changesBetween(before, snapshot()), IsEmpty());
    }
}

TEST_F(Uninstall, ASuiteThatIsUnknownRunningOrOutOfReachStays)
{
    const int id = install({}, kToCard1);
    setRunning(id);
    const Snapshot before = snapshot();
    QCopListener listener(kRegistryChannel);
    dialogs().acceptAll();

    EXPECT_FALSE(manager.uninstall(id + 1, true, 0));
    EXPECT_FALSE(manager.uninstall(100000, true, 0));
    EXPECT_FALSE(manager.uninstall(id, false, 0));
    EXPECT_THAT(takePromptTexts(),
                ElementsAre("Cannot uninstall while the application is running."));

    const QString mountPoint = path("/mmc/mmca1");
    const QFile::Permissions mounted = QFile::permissions(mountPoint);
    QFile::setPermissions(mountPoint, mounted & ~QFile::WriteGroup);
    // The flag lets a running suite go, so the card is what stops these two calls. The first, with
    // false, shows nothing; the second asks and then reports the failure.
    EXPECT_FALSE(manager.uninstall(id, false, J2ME_PLIX_DEINSTALL_RUNNING));
    EXPECT_FALSE(manager.uninstall(id, true, J2ME_PLIX_DEINSTALL_RUNNING));
    EXPECT_THAT(
        takePromptTexts(),
        ElementsAre(
            "Would you like to delete Chess?",
            "Application could not be deleted. Please re-insert memory card and try again."));
    EXPECT_THAT(changesBetween(before, snapshot()), IsEmpty());
    EXPECT_THAT(listener.take(), IsEmpty());

    QFile::setPermissions(mountPoint, mounted);
    EXPECT_TRUE(manager.uninstall(id, false, J2ME_PLIX_DEINSTALL_RUNNING));
}

TEST_F(Uninstall, AnIndexThatCannotBeWrittenKeepsTheWholeSuiteAndSaysSo)
{
    const int id = install({.baseName = "città"});
    const QString key = manager.lastAppKey();
    const QString index = path("/diska/.system/java/JAMInfo/index");
    // A directory under the index's name makes writing fail for root too, which permission bits
    // would not do: a file can be neither opened for writing there nor renamed over it.
    ASSERT_TRUE(QFile::remove(index) && QDir().mkdir(index));
    const Snapshot before = snapshot();
    dialogs().acceptAll();

    QCopListener listener(kRegistryChannel);
    EXPECT_FALSE(manager.uninstall(id, true, 0));
    EXPECT_THAT(takePromptTexts(), ElementsAre("Would you like to delete Chess?",
                                               "The application could not be uninstalled."));
    EXPECT_THAT(changesBetween(before, snapshot()), IsEmpty());
    EXPECT_THAT(listener.take(), IsEmpty());
    EXPECT_TRUE(manager.ifExistInstalledJavaSuite(id));
    EXPECT_THAT(menuItems(), ElementsAre(QString(kJavaFolder) + ' ' + key));
}

TEST_F(Uninstall, AFileThatCannotBeDeletedLeavesTheSuiteGoneAndIsSweptByTheNextTransaction)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    dialogs().acceptAll();
    int leftOver = 0;
    // Every round uses a new phone and fails one removal later than the round before. A round
    // without a fault means that the uninstall has fewer than nth removals, and ends the loop.
    for (int nth = 1;; ++nth) {
        usePhone(QString::number(nth));
        const int id = install();
        const QString key = manager.lastAppKey();
        const QString home = J2ME_PLIX_GetSuiteHome(id);
        QCopListener listener(kRegistryChannel);
        takePromptTexts();
        bool removed = false;
        const Fault fault = failFileOperationOf(Operations::Removals, nth,
                                                [&] { removed = manager.uninstall(id, true, 0); });
        if (fault.isEmpty())
            break;
        // Of interest is a failure that comes after the suite has left the index and keeps its
        // home on disk; other failing removals are passed over.
        if (indexedIds().contains(id) || !QFileInfo::exists(home))
            continue;

        SCOPED_TRACE(fault.toStdString());
        ++leftOver;
        EXPECT_TRUE(removed);
        EXPECT_THAT(takePromptTexts(),
                    ElementsAre("Would you like to delete Chess?",
                                "You have successfully deleted the selected application."));
        EXPECT_THAT(listener.take(), ElementsAre(uninstallMessage(key, kJavaFolder)));
        EXPECT_THAT(groups(), IsEmpty());
        EXPECT_THAT(menuItems(), IsEmpty());
        // Installing another suite is the next transaction, and it has to sweep the home directory
        // that was left over.
        install({.name = "Go"});
        EXPECT_FALSE(QFileInfo::exists(home));
        expectAgreement();
    }
    EXPECT_GT(leftOver, 0);
}

// The jar decides whether a suite exists, yet uninstall() still has to find the suite by its
// identifier, announce its removal and delete what is left of its home.
TEST_F(Uninstall, ASuiteThatHasLostItsJarNoLongerExistsAndIsStillRemoved)
{
    const int id = install({.baseName = "città"});
    const QString key = manager.lastAppKey();
    const QString home = J2ME_PLIX_GetSuiteHome(id);
    EXPECT_TRUE(manager.ifExistInstalledJavaSuite(id));
    ASSERT_TRUE(QFile::remove(home + "/Files/città.jar"));
    EXPECT_FALSE(manager.ifExistInstalledJavaSuite(id));

    QCopListener listener(kRegistryChannel);
    EXPECT_TRUE(manager.uninstall(id, false, 0));
    EXPECT_THAT(listener.take(), ElementsAre(uninstallMessage(key, kJavaFolder)));
    EXPECT_FALSE(QFile::exists(home));
}

enum class Strike { Failure, PowerCut };

class FaultyUninstall : public Uninstall, public testing::WithParamInterface<Strike> {
protected:
    void SetUp() override { SKIP_UNLESS_FAULTS_CAN_BE_INJECTED(); }

    /// Installs a suite with data of its own beside another, and gives its identifier.
    int installUsedSuite(short flag)
    {
        install({.name = "Go"}, flag);
        const int id = install({}, flag);
        saveData(id);
        m_appKey = manager.lastAppKey();
        return id;
    }

    /// The suite is whole, with its line, directory, data, group and menu item, or has none of
    /// them; and so are the others.
    void expectWholeOrGone(int id) const
    {
        // The index line is the measure: the home, the saved data, the group and the menu item
        // must each be there exactly when the line is.
        const bool listed = indexedIds().contains(id);
        const QString home = J2ME_PLIX_GetSuiteHome(id);
        // An identifier below 20000 belongs to the phone's registry and one from 20000 on to the
        // card's: 20000 itself gives CardRegistry.
        const QString group =
            (id < 20000 ? "InstalledDB " : "CardRegistry ") + m_appKey + ' ' + QString::number(id);
        EXPECT_EQ(QFileInfo::exists(home), listed);
        EXPECT_EQ(hasSavedData(id), listed);
        EXPECT_EQ(groups().contains(group), listed);
        EXPECT_EQ(menuItems().contains(QString(kJavaFolder) + ' ' + m_appKey), listed);
        // One group and one menu item to each index line covers the suites beside this one, which
        // have no checks of their own here.
        EXPECT_EQ(groups().size(), indexedIds().size());
        EXPECT_EQ(menuItems().size(), indexedIds().size());
    }

    QString m_appKey;
};

TEST_P(FaultyUninstall, NeverTellsOfSuccessFalselyAndTheNextInstallLeavesTheSuiteWholeOrGone)
{
    int faults = 0;
    for (const short flag : {kToPhone, kToCard1}) {
        for (int nth = 1;; ++nth, ++faults) {
            usePhone(QString::number(faults));
            const int id = installUsedSuite(flag);
            bool removed = false;
            const auto uninstall = [&] { removed = manager.uninstall(id, false, 0); };
            const Fault fault = GetParam() == Strike::Failure
                                    ? failFileOperation(nth, uninstall)
                                    : cutPowerAtFileOperation(nth, uninstall);
            SCOPED_TRACE(fault.toStdString());
            // After a power cut nobody hears of the outcome.
            if (GetParam() == Strike::Failure) {
                // True exactly when the suite has left the index, so neither outcome may be
                // reported as the other.
                EXPECT_EQ(removed, !indexedIds().contains(id));
            }
            // What a failure or a cut leaves, the next operation puts right.
            install({.name = "Shogi"}, flag);
            expectWholeOrGone(id);
            EXPECT_THAT(stagedCopies(), IsEmpty());
            // The round without a fault has passed the same checks before it ends the loop, and is
            // not counted in faults, as the break skips the increment.
            if (fault.isEmpty())
                break;
        }
    }
    EXPECT_GT(faults, 10);
    RecordProperty("faults", faults);
}

INSTANTIATE_TEST_SUITE_P(Each, FaultyUninstall, testing::Values(Strike::Failure, Strike::PowerCut),
                         [](const auto& test) {
                             return test.param == Strike::Failure ? "FailingWrite" : "PowerCut";
                         });

} // namespace
} // namespace plix::test
