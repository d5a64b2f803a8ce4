#include "storage/suite_index.h"
#include "tests/javapm/manager_fixture.h"
#include "tests/support/fault_injection.h"

#include <QFile>
#include <QRegularExpression>

#include <gmock/gmock.h>

namespace plix::test {
namespace {

const QString kMoved = "You have successfully moved the selected application.";
const QString kNotMoved = "The selected application was not able to be moved. Please try again.";

const SuiteBuilder kSuite{.name = "Chess", .version = "1.0"};
const SuiteBuilder kNewVersion{.name = "Chess", .version = "2.0"};

enum class Work { Install, Update, UpdateAcrossDevices, MoveToCard, MoveToPhone, Uninstall };
/// What stands at the name of the install marker: another user's file or directory, where anyone
/// may put one, or what an install on memory card 1 left when it was cut off, with the card out.
enum class Planted { Nothing, File, Directory, CardsLeftover };

struct Case {
    const char* name;
    Work work;
    Operations among;
    bool staysBroken = false; ///< every later operation of the kind fails too, the undo's as well
    Planted planted = Planted::Nothing;
};

/// A medium whose flushes or removals fail, one at a time or from some point on, at each point of a
/// transaction. What the caller is told must follow from what is left on disk, and the next
/// transaction must find the phone consistent and keep what the caller was told.
class FailingMedium : public ManagerTest, public testing::WithParamInterface<Case> {
protected:
    FailingMedium() { dialogs().acceptAll(); }

    void SetUp() override { SKIP_UNLESS_FAULTS_CAN_BE_INJECTED(); }

    /// Lays out the phone for the work, and gives the installed suite it acts on, or -1.
    int prepare()
    {
        const Work work = GetParam().work;
        if (work == Work::Install)
            return -1;
        const int id = install(kSuite, work == Work::MoveToPhone ? kToCard1 : kToPhone);
        saveData(id);
        if (GetParam().planted == Planted::CardsLeftover) {
            removeCard();
            putFile(marker(".installingid"), "20000");
        } else if (GetParam().planted != Planted::Nothing) {
            constexpr uid_t kOtherUser = 3000;
            const QString planted = GetParam().planted == Planted::File
                                        ? putFile(marker(".installingid"), "00777")
                                        : QFileInfo(putFile(marker(".installingid/x"), "")).path();
            EXPECT_EQ(::chown(planted.toUtf8(), kOtherUser, kOtherUser), 0);
        }
        return id;
    }

    bool perform(int id, const SuiteFiles& offered)
    {
        switch (GetParam().work) {
        case Work::Install:
        case Work::Update:
            return manager.install(offered.jar, offered.jad, kToPhone);
        case Work::UpdateAcrossDevices:
            return manager.install(offered.jar, offered.jad, kToCard1);
        case Work::MoveToCard:
            return manager.moveToCard(id, AM_Global::Card1);
        case Work::MoveToPhone:
            return manager.moveToPhone(id, AM_Global::Phone);
        case Work::Uninstall:
            return manager.uninstall(id, false, 0);
        }
        return false;
    }

    /// The identifiers and versions of the listed suites that the work is about.
    [[nodiscard]] QMap<int, QString> chessVersions() const
    {
        QMap<int, QString> versions;
        for (const int id : indexedIds()) {
            QString index;
            J2ME_PLIX_GetIndexById(id, index);
            for (const QString& line : QString(contentOf(index)).split('\n')) {
                const QStringList fields = line.split("||");
                if (fields.value(0).toInt() == id && fields.value(1) == "Chess")
                    versions[id] = fields.value(3);
            }
        }
        return versions;
    }

    /// Whether the disk says that the work was done: an installed suite, also one installed by an
    /// update, must have its group and menu item too.
    [[nodiscard]] bool isDone(int id) const
    {
        const Work work = GetParam().work;
        const bool installs =
            work == Work::Install || work == Work::Update || work == Work::UpdateAcrossDevices;
        return isRecorded(id) && (!installs || isRegistered(chessVersions().firstKey()));
    }

    /// Whether the engine's records say so: an installed suite may still lack its registration,
    /// which the next transaction completes under the marker.
    [[nodiscard]] bool isRecorded(int id) const
    {
        const QMap<int, QString> listed = chessVersions();
        switch (GetParam().work) {
        case Work::Install:
            return !listed.isEmpty();
        case Work::Update:
        case Work::UpdateAcrossDevices:
            return listed.values() == QStringList{"2.0"};
        case Work::MoveToCard:
        case Work::MoveToPhone:
            return !listed.contains(id) && listed.size() == 1;
        case Work::Uninstall:
            return listed.isEmpty();
        }
        return false;
    }

    [[nodiscard]] static bool isMove()
    {
        return GetParam().work == Work::MoveToCard || GetParam().work == Work::MoveToPhone;
    }

    /// Whether the suite has its one group, that its menu item, and no other group its app key.
    [[nodiscard]] static bool isRegistered(int id)
    {
        const QStringList named = groups().filter(QRegularExpression(QString(" %1$").arg(id)));
        if (named.size() != 1)
            return false;
        const QString key = ' ' + named.first().section(' ', 1, 1);
        return groups().filter(key + ' ').size() == 1 && menuItems().filter(key).size() == 1;
    }

    /// The suite is listed once, with its data, unless it was removed or never installed.
    void expectSuiteWhole(bool recorded)
    {
        const QMap<int, QString> listed = chessVersions();
        const Work work = GetParam().work;
        const bool mayBeAbsent = work == Work::Uninstall ? recorded
                                 : work == Work::Install ? !recorded
                                                         : false;
        EXPECT_EQ(listed.size(), mayBeAbsent ? 0 : 1);
        for (const int id : listed.keys()) {
            EXPECT_TRUE(manager.ifExistInstalledJavaSuite(id)) << id;
            EXPECT_TRUE(work == Work::Install || hasSavedData(id)) << id;
        }
    }
};

TEST_P(FailingMedium, WhatIsReportedIsWhatIsOnDiskAndTheNextInstallFindsItConsistent)
{
    int points = 0;
    for (int nth = 1;; ++nth, ++points) {
        usePhone(QString::number(nth));
        const int id = prepare();
        const SuiteFiles offered =
            download(GetParam().work == Work::Install ? kSuite : kNewVersion);
        takePromptTexts();
        bool reported = false;
        const auto work = [&] { reported = perform(id, offered); };
        const Fault fault = GetParam().staysBroken
                                ? failFileOperationsFrom(GetParam().among, nth, work)
                                : failFileOperationOf(GetParam().among, nth, work);
        SCOPED_TRACE(fault.isEmpty() ? "no fault" : fault.toStdString());

        const bool done = isDone(id);
        EXPECT_EQ(reported, done);
        // Recorded and not registered, the suite is completed by the next transaction.
        const bool isPending = !done && isRecorded(id);
        if (isPending) {
            EXPECT_TRUE(QFile::exists(marker(".installingid")) ||
                        QFile::exists(marker(".updatingid")));
        }
        const QStringList shown = takePromptTexts();
        if (isMove()) {
            EXPECT_EQ(shown.isEmpty() ? QString() : shown.last(), done ? kMoved : kNotMoved);
        }
        expectSuiteWhole(isRecorded(id));
        // Told that it is installed, the application manager must have it.
        if (reported) {
            expectRegistrationsAgree();
        }

        // What the fault left over, the next transaction puts right.
        SCOPED_TRACE("after the next install");
        install({.name = "Go"});
        expectAgreement();
        EXPECT_THAT(stagedCopies(), testing::IsEmpty());
        expectSuiteWhole(isRecorded(id));
        EXPECT_EQ(isDone(id), reported || isPending);
        // Nor does it keep the suite from moving now.
        if (!done && isMove()) {
            EXPECT_TRUE(perform(id, offered));
            EXPECT_TRUE(isDone(id));
        }
        if (fault.isEmpty())
            break;
    }
    EXPECT_GT(points, 2);
    RecordProperty("points", points);
}

INSTANTIATE_TEST_SUITE_P(
    Each, FailingMedium,
    testing::Values(
        Case{"InstallFlush", Work::Install, Operations::Flushes},
        Case{"InstallRemoval", Work::Install, Operations::Removals},
        Case{"UpdateFlush", Work::Update, Operations::Flushes},
        Case{"UpdateRemoval", Work::Update, Operations::Removals},
        Case{"UpdateAcrossDevicesFlush", Work::UpdateAcrossDevices, Operations::Flushes},
        Case{"UpdateAcrossDevicesRemoval", Work::UpdateAcrossDevices, Operations::Removals},
        Case{"MoveToCardFlush", Work::MoveToCard, Operations::Flushes},
        Case{"MoveToCardRemoval", Work::MoveToCard, Operations::Removals},
        Case{"MoveToPhoneFlush", Work::MoveToPhone, Operations::Flushes},
        Case{"MoveToPhoneRemoval", Work::MoveToPhone, Operations::Removals},
        Case{"UninstallFlush", Work::Uninstall, Operations::Flushes},
        Case{"UninstallRemoval", Work::Uninstall, Operations::Removals},
        Case{"InstallFlushesFromThenOn", Work::Install, Operations::Flushes, true},
        Case{"InstallRemovalsFromThenOn", Work::Install, Operations::Removals, true},
        Case{"UpdateFlushesFromThenOn", Work::Update, Operations::Flushes, true},
        Case{"UpdateRemovalsFromThenOn", Work::Update, Operations::Removals, true},
        Case{"UpdateAcrossDevicesFlushesFromThenOn", Work::UpdateAcrossDevices, Operations::Flushes,
             true},
        Case{"UpdateAcrossDevicesRemovalsFromThenOn", Work::UpdateAcrossDevices,
             Operations::Removals, true},
        Case{"MoveToCardFlushesFromThenOn", Work::MoveToCard, Operations::Flushes, true},
        Case{"MoveToCardRemovalsFromThenOn", Work::MoveToCard, Operations::Removals, true},
        Case{"MoveToPhoneFlushesFromThenOn", Work::MoveToPhone, Operations::Flushes, true},
        Case{"MoveToPhoneRemovalsFromThenOn", Work::MoveToPhone, Operations::Removals, true},
        Case{"UninstallFlushesFromThenOn", Work::Uninstall, Operations::Flushes, true},
        Case{"UninstallRemovalsFromThenOn", Work::Uninstall, Operations::Removals, true},
        Case{"UninstallFlushesFromThenOnBesideAPlantedFile", Work::Uninstall, Operations::Flushes,
             true, Planted::File},
        Case{"UninstallFlushesFromThenOnBesideAPlantedDirectory", Work::Uninstall,
             Operations::Flushes, true, Planted::Directory},
        Case{"UninstallFlushesFromThenOnBesideACardsLeftover", Work::Uninstall, Operations::Flushes,
             true, Planted::CardsLeftover}),
    [](const auto& test) { return test.param.name; });

} // namespace
} // namespace plix::test
