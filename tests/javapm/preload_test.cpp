#include "platform/config/uconfig.h"
#include "tests/javapm/manager_fixture.h"
#include "tests/support/fault_injection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>

#include <unistd.h>

namespace plix::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

class FirstBoot : public ManagerTest {
protected:
    [[nodiscard]] QString factoryFile(const QString& name) const
    {
        return path("/usr/data_resource/preloadapps/javaapps/" + name);
    }

    /// Puts a suite into the factory area and returns its line of the factory list.
    QString ship(const QString& name, const QString& folder = kJavaFolder)
    {
        const auto [jar, jad] =
            SuiteBuilder{.name = name, .baseName = name}.writeTo(factoryFile({}));
        return "a||b||c||" + jar + "||" + jad + "||" + folder + "||0";
    }

    void list(const QStringList& lines)
    {
        putFile(factoryFile("JavaDB"), lines.join('\n').toUtf8());
    }

    [[nodiscard]] QString resultFile() const
    {
        return path("/uqxlocal/download/am/finishPreload/result.dat");
    }
    [[nodiscard]] QByteArray result() const { return contentOf(resultFile()).toHex(); }
};

TEST_F(FirstBoot, EveryListedSuiteIsPreloadedOnce)
{
    list({ship("Città", kNativeFolder), "", ship("Go")});
    QCopListener listener(kRegistryChannel);
    const std::pair identity(::geteuid(), ::getegid());

    EXPECT_EQ(manager.preloadJavaAll(), 0);
    EXPECT_EQ(std::pair(::geteuid(), ::getegid()), identity);
    EXPECT_EQ(result(), "0200000000000000");
    EXPECT_THAT(indexedIds(), ElementsAre(500, 501));
    EXPECT_TRUE(QFileInfo(path("/uqxlocal/.system/java/LandmarkStore")).isDir());

    const QStringList keys = UConfig(phoneDatabase()).getGroupsKeyList();
    ASSERT_THAT(keys, SizeIs(2));
    const Group group = groupOf(phoneDatabase(), keys[0]);
    EXPECT_EQ(group["Name"], "Città");
    EXPECT_EQ(group["Attribute"], "3");
    EXPECT_EQ(group["InstalledDate"], "");
    // The whole run, the registration included, acts as the phone's user.
    const uid_t runner = identity.first == 0 ? 2000 : identity.first;
    EXPECT_EQ(QFileInfo(group["Directory"] + "/registry.txt").ownerId(), runner);
    EXPECT_EQ(QFileInfo(phoneDatabase()).ownerId(), runner);
    EXPECT_THAT(menuItems(),
                ElementsAre(kNativeFolder + ' ' + keys[0], kJavaFolder + ' ' + keys[1]));
    EXPECT_THAT(listener.take(), ElementsAre(installMessage(1, keys[0], kNativeFolder),
                                             installMessage(1, keys[1], kJavaFolder)));

    const Snapshot before = snapshot();
    EXPECT_EQ(manager.preloadJavaAll(), 0);
    EXPECT_EQ(manager.verifyPreloadJavaAll(), 0);
    EXPECT_THAT(changesBetween(before, snapshot()), IsEmpty());
}

TEST_F(FirstBoot, ARepairPreloadsOnlyWhatFailed)
{
    const QStringList good = {ship("a.b"), ship("Città")};
    list(good +
         QStringList{ship("Broken"), ship("Lost", "no folder"), "too||few||fields||in||here"});
    putFile(factoryFile("Broken.jar"), "no archive");

    EXPECT_EQ(manager.preloadJavaAll(), -1);
    EXPECT_EQ(manager.preloadJavaAll(), -1);
    EXPECT_EQ(manager.verifyPreloadJavaAll(), -1);
    EXPECT_EQ(result(), "0500000003000000");
    EXPECT_THAT(indexedIds(), ElementsAre(500, 501));
    EXPECT_THAT(groups(), SizeIs(2));

    list(good + QStringList{ship("Broken"), ship("Lost")});
    EXPECT_EQ(manager.verifyPreloadJavaAll(), 0);
    EXPECT_EQ(result(), "0400000000000000");
    EXPECT_THAT(indexedIds(), SizeIs(4));
    EXPECT_THAT(groups(), SizeIs(4));
    EXPECT_EQ(manager.preloadJavaAll(), 0);
}

TEST_F(FirstBoot, AnUnfinishedRunIsCompletedByTheRepair)
{
    list({ship("Go")});
    ASSERT_TRUE(QDir().mkpath(QFileInfo(resultFile()).path()));
    EXPECT_EQ(manager.preloadJavaAll(), -1);
    putFile(resultFile(), QByteArray(7, '\0'));
    EXPECT_EQ(manager.preloadJavaAll(), -1);
    EXPECT_THAT(indexedIds(), IsEmpty());

    EXPECT_EQ(manager.verifyPreloadJavaAll(), 0);
    EXPECT_EQ(result(), "0100000000000000");
    EXPECT_THAT(indexedIds(), ElementsAre(500));
}

TEST_F(FirstBoot, AfterAPowerCutAnywhereTheRepairPutsTheSuiteIntoTheMenu)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    int cuts = 0;
    for (;; ++cuts) {
        usePhone(QString::number(cuts));
        list({ship("Go")});
        const Fault cut = cutPowerAtFileOperation(cuts + 1, [&] { manager.preloadJavaAll(); });
        if (cut.isEmpty())
            break;

        SCOPED_TRACE(cut.toStdString());
        EXPECT_EQ(manager.verifyPreloadJavaAll(), 0);
        EXPECT_EQ(result(), "0100000000000000");
        const int id = indexedIds().value(0);
        expectOnlySuite(id, UConfig(phoneDatabase()).getGroupsKeyList().value(0));
        EXPECT_TRUE(manager.ifExistInstalledJavaSuite(id));
        EXPECT_THAT(stagedCopies(), IsEmpty());
    }
    EXPECT_GT(cuts, 10);
}

TEST_F(FirstBoot, AFailingFlushOrRemovalIsCountedOnlyWhenTheSuiteIsNotInstalled)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    int faults = 0;
    for (const Operations kind : {Operations::Flushes, Operations::Removals}) {
        for (int nth = 1;; ++nth) {
            usePhone(QString::number(++faults));
            list({ship("Go")});
            int processed = 0;
            int failed = 0;
            const Fault fault = failFileOperationOf(
                kind, nth, [&] { manager.preloadIndexedSuites(processed, failed, false); });
            SCOPED_TRACE(fault.isEmpty() ? "no fault" : fault.toStdString());

            // A failure leaves no group or menu item behind, and the repair puts the suite in.
            EXPECT_EQ(failed == 0, indexedIds().size() == 1);
            EXPECT_EQ(groups().size(), indexedIds().size());
            EXPECT_EQ(menuItems().size(), indexedIds().size());
            EXPECT_EQ(manager.preloadIndexedSuites(processed, failed, true), 0);
            EXPECT_EQ(failed, 0);
            const int id = indexedIds().value(0);
            expectOnlySuite(id, UConfig(phoneDatabase()).getGroupsKeyList().value(0));
            EXPECT_TRUE(manager.ifExistInstalledJavaSuite(id));
            if (fault.isEmpty())
                break;
        }
    }
    EXPECT_GT(faults, 10);
}

TEST_F(FirstBoot, ARepairKeepsAUsedSuiteThatHasLostItsGroup)
{
    list({ship("Go")});
    ASSERT_EQ(manager.preloadJavaAll(), 0);
    saveData(500);
    QFile::remove(phoneDatabase());
    QFile::remove(resultFile());

    EXPECT_EQ(manager.verifyPreloadJavaAll(), 0);
    EXPECT_TRUE(hasSavedData(500));
}

TEST_F(FirstBoot, ASuiteNotRegisteredAsAFactorySuiteIsNotedButNoFailure)
{
    list({ship("Go")});
    ASSERT_EQ(manager.preloadJavaAll(), 0);
    putFile(phoneDatabase(), contentOf(phoneDatabase()).replace("Attribute=3", "Attribute=5"));
    QFile::remove(resultFile());

    EXPECT_EQ(manager.verifyPreloadJavaAll(), 0);
    EXPECT_EQ(result(), "0100000010270000"); // 10000
    EXPECT_EQ(manager.preloadJavaAll(), 0);
}

TEST_F(FirstBoot, AnUnreadableFactoryListIsAFailureThatCanBeRepaired)
{
    ASSERT_TRUE(QDir().mkpath(factoryFile("JavaDB")));
    EXPECT_EQ(manager.preloadJavaAll(), -1);

    ASSERT_TRUE(QDir().rmdir(factoryFile("JavaDB")));
    list({ship("Go")});
    EXPECT_EQ(manager.verifyPreloadJavaAll(), 0);
    EXPECT_THAT(indexedIds(), ElementsAre(500));
}

TEST_F(FirstBoot, WithoutAFactoryListThereIsNothingToDo)
{
    EXPECT_EQ(manager.preloadJavaAll(), 0);
    EXPECT_EQ(result(), "0000000000000000");
}

} // namespace
} // namespace plix::test
