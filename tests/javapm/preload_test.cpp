#include "platform/base/file_lock.h"
#include "platform/base/shared_folder.h"
#include "platform/config/uconfig.h"
#include "storage/devices.h"
#include "storage/file_utils.h"
#include "storage/suite_queries.h"
#include "tests/javapm/manager_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/fault_injection.h"
#include "tests/support/small_device.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>

#include <functional>
#include <tuple>
#include <utility>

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
    const uid_t runner = identity.first == 0 ? uqx::kPhoneUser : identity.first;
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

// The finish marker's folder is open to every program of the phone. A result that another user
// put there, after a first boot that was cut off, counts for nothing, and the repair takes its
// place with the system's own.
TEST_F(FirstBoot, AResultThatAnotherUserWroteCountsForNothing)
{
    SKIP_UNLESS_ROOT();
    list({ship("Go"), ship("Chess")});
    ASSERT_EQ(J2ME_PLIX_EnsureDir(QFileInfo(resultFile()).path()), 0);
    const auto forge = [&] {
        return succeedsAs(uqx::kPhoneUser, uqx::kJavaRuntimeGroup, [&] {
            QFile file(resultFile());
            return file.open(QIODevice::WriteOnly) &&
                   file.write(QByteArray::fromHex("0200000000000000")) == 8;
        });
    };
    ASSERT_TRUE(forge());

    EXPECT_EQ(manager.preloadJavaAll(), -1);
    EXPECT_EQ(manager.verifyPreloadJavaAll(), 0);
    EXPECT_EQ(result(), "0200000000000000");
    EXPECT_THAT(indexedIds(), ElementsAre(500, 501));
    EXPECT_EQ(QFileInfo(resultFile()).ownerId(), 0U);
    EXPECT_FALSE(forge());
}

// Another user keeps putting a link to a folder of the phone's user where the first boot links a
// factory suite's JAR into the suite's home, which everyone may write: no link is made in that
// folder, and no success is told while the suite's JAR is missing from its home.
TEST_F(FirstBoot, ALinkPlantedWhereAFactoryJarIsLinkedLeadsNowhere)
{
    SKIP_UNLESS_ROOT();
    constexpr uid_t kOtherUser = 4321;
    const QString line = ship("Go");
    list({line});
    const QString victim = scratch("the phone user's own");
    ASSERT_TRUE(QDir().mkpath(victim));
    ASSERT_EQ(::chown(victim.toUtf8(), uqx::kPhoneUser, uqx::kPhoneUser), 0);
    ASSERT_EQ(::chmod(victim.toUtf8(), 0700), 0);
    const QByteArray target = victim.toUtf8();
    const QString installedJar = J2ME_PLIX_GetJavaHome(AM_Global::Phone) +
                                 "/SystemApps/MIDlet00500/Files/" +
                                 QFileInfo(line.split("||").at(3)).fileName();
    const QByteArray planted = installedJar.toUtf8();

    int said = -1;
    {
        const ProgramOfAnotherUser other(kOtherUser, [&] {
            for (;;)
                std::ignore = ::symlink(target.constData(), planted.constData());
        });
        said = manager.preloadJavaAll();
    }
    EXPECT_THAT(QDir(victim).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                IsEmpty());
    if (said == 0) {
        EXPECT_TRUE(QFileInfo(installedJar).isFile());
    }
}

// Cut anywhere, the first boot leaves what the next one settles and repairs: no home of a suite
// laid out in part, and no factory suite missing.
TEST_F(FirstBoot, AfterAPowerCutAnywhereTheRepairCompletesEverySuite)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    int cuts = 0;
    for (;; ++cuts) {
        usePhone(QString::number(cuts));
        list({ship("Go"), ship("Chess")});
        const Fault cut = cutPowerAtFileOperation(cuts + 1, [&] { manager.preloadJavaAll(); });
        if (cut.isEmpty())
            break;

        SCOPED_TRACE(cut.toStdString());
        EXPECT_TRUE(manager.preloadJavaAll() == 0 || manager.verifyPreloadJavaAll() == 0);
        EXPECT_EQ(result(), "0200000000000000");
        EXPECT_THAT(groups(), SizeIs(2));
        expectAgreement();
        for (const int id : indexedIds())
            EXPECT_TRUE(manager.ifExistInstalledJavaSuite(id)) << id;
        EXPECT_THAT(stagedCopies(), IsEmpty());
    }
    EXPECT_GT(cuts, 20);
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

// Short of room, the first boot may lose a suite, but not say that it has them all; and the repair
// brings it once the room is back.
TEST_F(FirstBoot, ASuiteMissingForWantOfRoomFailsTheFirstBootAndIsRepairedLater)
{
    constexpr int kKibibyte = 1024;
    enum Outcome { kWhole, kToldSuccessWithASuiteMissing, kNotRepaired, kCannotMount };
    for (int room = 24 * kKibibyte; room <= 64 * kKibibyte; room += 4 * kKibibyte) {
        usePhone(QString::number(room));
        list({ship("Go"), ship("Chess")});
        const QString small = scratch("small phone " + QString::number(room));
        const ChildRun run = runInChild([&] {
            if (!leaveRoomBelow(root(), small, room))
                return int{kCannotMount};
            const auto isWhole = [&] { return indexedIds().size() == 2 && groups().size() == 2; };
            if (manager.preloadJavaAll() == 0 && !isWhole())
                return int{kToldSuccessWithASuiteMissing};
            if (!resizeRoom(small, 64 * kKibibyte * kKibibyte))
                return int{kCannotMount};
            const bool answered =
                manager.preloadJavaAll() == 0 || manager.verifyPreloadJavaAll() == 0;
            return int{answered && isWhole() && manager.preloadJavaAll() == 0 ? kWhole
                                                                              : kNotRepaired};
        });
        if (run.result == kCannotMount)
            GTEST_SKIP() << "this process may not mount a file system";
        EXPECT_EQ(run.result, kWhole) << room << " bytes free";
    }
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

/// The first boot beside another program of the phone, which calls the library at the same time.
class FirstBootBeside : public FirstBoot {
protected:
    FirstBootBeside() { dialogs().acceptAll(); }

    /// The suites that the phone's index lists as factory suites, by their JARs' names.
    [[nodiscard]] QStringList factorySuites() const
    {
        QStringList names;
        const QString index = path("/diska/.system/java/JAMInfo/index");
        for (const QString& line : QFileInfo::exists(index)
                                       ? QString::fromUtf8(contentOf(index)).split('\n')
                                       : QStringList()) {
            if (line.section("||", -1).startsWith("SystemApps/"))
                names += line.section('/', -1);
        }
        names.sort();
        return names;
    }

    /// The listed suites of that name.
    [[nodiscard]] QList<int> idsNamed(const QString& name) const
    {
        QList<int> ids;
        for (const int id : indexedIds()) {
            QString listed;
            if (J2ME_PLIX_GetSuiteNameBySuiteID(id, listed) == 0 && listed == name)
                ids += id;
        }
        return ids;
    }

    /// Runs the first boot, `firstBoot`, in another program while this one calls `other`, in
    /// rounds that start the two at different moments. Afterwards every record agrees, no factory
    /// suite is missing once the first boot has said that it succeeded, or a repair has, and
    /// `expectOther` finds what `other` said of its own suite.
    void race(const std::function<void()>& prepare, const std::function<int()>& firstBoot,
              const std::function<void()>& other, const std::function<void()>& expectOther = {})
    {
        constexpr int kRounds = 20;
        constexpr int kStaggerMicroseconds = 2000;
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(round);
            usePhone("round " + QString::number(round));
            list({ship("Go"), ship("Chess")});
            prepare();
            ProgramBeside program([&] {
                ::usleep(round % 4 * kStaggerMicroseconds);
                return firstBoot() == 0;
            });
            program.go(0);
            ::usleep(round / 4 * kStaggerMicroseconds);
            other();
            if (!program.finish()) {
                EXPECT_EQ(manager.verifyPreloadJavaAll(), 0);
            }

            expectAgreement();
            EXPECT_EQ(factorySuites(), QStringList({"Chess", "Go"}));
            EXPECT_EQ(result(), "0200000000000000");
            if (expectOther)
                expectOther();
        }
    }
};

TEST_F(FirstBootBeside, AMoveToThePhoneLosesNoSuite)
{
    int original = -1;
    bool wasMoved = false;
    race(
        [&] {
            original = install({.name = "Moved"}, kToCard1);
            saveData(original);
        },
        [&] { return manager.preloadJavaAll(); },
        [&] { wasMoved = manager.moveToPhone(original, AM_Global::Phone); },
        [&] {
            const QList<int> ids = idsNamed("Moved");
            ASSERT_EQ(ids.size(), 1);
            // Identifiers below those of memory card 1 are the phone's.
            EXPECT_EQ(ids.first() < original, wasMoved);
            EXPECT_TRUE(hasSavedData(ids.first()));
        });
}

TEST_F(FirstBootBeside, AnInstallLosesNoSuite)
{
    bool wasInstalled = false;
    race([] {}, [&] { return manager.preloadJavaAll(); },
         [&] { wasInstalled = tryInstall({.name = "Installed"}); },
         [&] { EXPECT_EQ(idsNamed("Installed").size(), wasInstalled ? 1 : 0); });
}

TEST_F(FirstBootBeside, ASecondRepairPreloadsEachSuiteOnce)
{
    // A first boot that was cut before it wrote its result, so that both programs repair it.
    race([&] { ASSERT_TRUE(QDir().mkpath(QFileInfo(resultFile()).path())); },
         [&] { return manager.verifyPreloadJavaAll(); }, [&] { manager.verifyPreloadJavaAll(); });
}

// Two of the phone's programs start the first boot, or one its repair, at the same moment: each
// suite is preloaded once, and both say that the first boot succeeded.
TEST_F(FirstBootBeside, BesideAnotherRunBothSayThatItSucceeded)
{
    const std::pair<const char*, std::function<int()>> runs[] = {
        {"first boot", [&] { return manager.preloadJavaAll(); }},
        {"repair", [&] { return manager.verifyPreloadJavaAll(); }},
    };
    constexpr int kRounds = 8;
    constexpr int kStaggerMicroseconds = 2000;
    for (const auto& [name, run] : runs) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(testing::Message() << name << ", round " << round);
            usePhone(name + QString::number(round));
            list({ship("Go"), ship("Chess")});
            ProgramBeside program([&] {
                ::usleep(round % 2 * kStaggerMicroseconds);
                return manager.preloadJavaAll() == 0;
            });
            program.go(0);
            ::usleep(round / 2 * kStaggerMicroseconds);
            EXPECT_EQ(run(), 0);
            EXPECT_TRUE(program.finish());
            EXPECT_EQ(result(), "0200000000000000");
            EXPECT_EQ(factorySuites(), QStringList({"Chess", "Go"}));
            expectAgreement();
        }
    }
}

// While the user decides whether to update a suite from the card onto the phone, the first boot
// runs and takes the identifier that the update had in view: the update takes the next one.
TEST_F(FirstBootBeside, AnUpdateLetsItRunWhileItAsksAndThenTakesAFreeIdentifier)
{
    install({.name = "Chess", .withJad = false}, kToCard1);
    list({ship("Go")});
    // Made before the update takes the lock, of which a copy of this process would have a share.
    ProgramBeside firstBoot([&] { return manager.preloadJavaAll() == 0; });
    dialogs().watch([&](const uqx::Screen& screen) {
        if (screen.read().title == "Update Version")
            firstBoot.go(2 * uqx::kLockWaitMilliseconds);
    });

    EXPECT_TRUE(tryInstall({.name = "Chess", .version = "2.0", .withJad = false}, kInteractive));
    EXPECT_TRUE(firstBoot.hasGone());
    EXPECT_TRUE(firstBoot.finish());
    EXPECT_THAT(indexedIds(), testing::UnorderedElementsAre(500, 501));
    EXPECT_EQ(factorySuites(), QStringList({"Go"}));
    expectAgreement();
}

// While the user reads an install's first question, another program settles what a power cut
// left, and the install goes on; or a program is cut off and leaves a marker, which the install
// then neither overwrites nor settles under the user's feet: it fails, having changed nothing.
TEST_F(FirstBootBeside, AnInstallThatAsksGoesOnUnlessAMarkerCameMeanwhile)
{
    const struct {
        const char* what;
        bool isCutBefore;
        std::function<bool(const QString& marker)> other;
        bool installs;
    } cases[] = {
        {"settled meanwhile", true, [&](const QString&) { return manager.preloadJavaAll() == 0; },
         true},
        {"left meanwhile", false,
         [](const QString& marker) { return !putFile(marker, "20001").isEmpty(); }, false},
    };
    for (const auto& [what, isCutBefore, other, installs] : cases) {
        SCOPED_TRACE(what);
        usePhone(what);
        ASSERT_EQ(install({.name = "Chess"}, kToCard1), 20000);
        const QString leftover = marker(".installingid");
        if (isCutBefore)
            putFile(leftover, "20001"); // an install cut before it placed a file
        list({ship("Go")});
        // Made before the install takes the lock, of which a copy of this process would have a
        // share.
        ProgramBeside program([&] { return other(leftover); });
        dialogs().watch([&](const uqx::Screen& screen) {
            if (!program.hasGone() && screen.read().title == "Sudoku")
                program.go(2 * uqx::kLockWaitMilliseconds);
        });

        EXPECT_EQ(tryInstall({.name = "Sudoku"}, kInteractive), installs)
            << "status " << manager.lastStatus();
        EXPECT_TRUE(program.hasGone());
        EXPECT_TRUE(program.finish());
        EXPECT_EQ(QFile::exists(leftover), !installs);
        EXPECT_THAT(indexedIds(), SizeIs(installs ? 3 : 1));
        expectAgreement();
    }
}

} // namespace
} // namespace plix::test
