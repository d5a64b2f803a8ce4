#include "engine/removal.h"
#include "storage/suite_index.h"
#include "tests/javapm/manager_fixture.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>

namespace plix::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

using Uninstall = ManagerTest;

TEST_F(Uninstall, TheQuestionNamesWhatWouldBeDeleted)
{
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

TEST_F(Uninstall, AFailureAfterTheFilesAreGoneStillCountsAsRemoved)
{
    const int id = install({.baseName = "città"});
    const QString key = manager.lastAppKey();
    const QString home = J2ME_PLIX_GetSuiteHome(id);
    EXPECT_TRUE(manager.ifExistInstalledJavaSuite(id));
    const QString index = path("/diska/.system/java/JAMInfo/index");
    ASSERT_TRUE(QFile::remove(index) && QDir().mkdir(index));
    ASSERT_TRUE(QFile::remove(home + "/Files/città.jar"));
    EXPECT_FALSE(manager.ifExistInstalledJavaSuite(id));

    QCopListener listener(kRegistryChannel);
    EXPECT_TRUE(manager.uninstall(id, false, 0));
    EXPECT_THAT(listener.take(), ElementsAre(uninstallMessage(key, kJavaFolder)));
}

} // namespace
} // namespace plix::test
