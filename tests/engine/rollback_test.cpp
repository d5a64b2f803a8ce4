// An install either succeeds completely or leaves the phone as it was, whatever interrupts it.

#include "platform/base/whole_file.h"
#include "security/permission_store.h"
#include "tests/engine/engine_test.h"
#include "tests/support/fault_injection.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <filesystem>
#include <functional>
#include <iostream>

namespace plix::test {
namespace {

struct Scenario {
    const char* name;
    AM_Global::Device source; ///< of the old version, if there is one
    AM_Global::Device target;
    bool besideManySuites = false; ///< whose lines make the target device's index large

    [[nodiscard]] bool isUpdate() const { return source != AM_Global::NoDevice; }
    friend void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }
};

class Rollback : public EngineTest, public testing::WithParamInterface<Scenario> {
protected:
    /// A phone with another suite on it. Except for the update on one device, the target device has
    /// never held a suite.
    Rollback()
    {
        const SuiteBuilder bystander{.name = "Bystander", .baseName = "bystander"};
        if (GetParam().isUpdate()) {
            saveData(given(version("1", "old name"), GetParam().source).home);
            given(bystander, GetParam().source);
        } else {
            given(bystander, AM_Global::Card1);
        }
        if (GetParam().besideManySuites)
            listManySuites();
        m_files = download(version("2", "chess"));
        replacePhoneFolder(root(), scratch("start"));
    }

    /// Lists more suites on the target device, whose homes are gone, until its index is large,
    /// and installs another: so the index and its backup have kept the copies that their next
    /// versions are written into. Then some of those suites go, so that the backup's copy is the
    /// larger.
    void listManySuites()
    {
        const AM_Global::Device device = GetParam().target;
        given({.name = "Second bystander", .baseName = "second"}, device);
        const QString index =
            device == AM_Global::Phone ? phoneFile("index") : cardFile("index_card1");
        const QByteArray listed = contentOf(index);
        QByteArray lost;
        for (int id = 9000; lost.size() < 2 * uqx::kSpareFromSize; ++id) {
            const QByteArray number = QByteArray::number(id);
            lost += number + "||Lost " + number + "||Example||1||" + javaHome(device).toUtf8() +
                    "/DownloadApps/MIDlet" + number + "||lost\n";
        }
        putFile(index, listed + lost);
        given({.name = "Third bystander", .baseName = "third"}, device);
        const QFileInfo backup(index + "_bak");
        EXPECT_TRUE(backup.dir().exists(uqx::spareNameOf(backup.fileName().toUtf8())));
        putFile(index, contentOf(index).replace(lost.first(lost.indexOf("9010||")), ""));
    }

    void startOver() { replacePhoneFolder(scratch("start"), root()); }

    void replacePhoneFolder(const QString& from, const QString& to)
    {
        namespace fs = std::filesystem;
        stopPushRegistry();
        fs::remove_all(to.toStdString());
        fs::copy(from.toStdString(), to.toStdString(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        usePhone(kFirstPhone);
    }

    static SuiteBuilder version(const QString& number, const QString& baseName)
    {
        return {.version = number,
                .midlets = {"Chess, i.png, games.Chess"},
                .jadAttributes = {{"MIDlet-Push-1", "sms://:" + number + ", games.Chess, *"}},
                .entries = {{"i.png", "icon"}},
                .baseName = baseName};
    }

    int installNewVersion() { return tryInstall(m_files, GetParam().target).status; }

    Snapshot everything()
    {
        Snapshot all = state();
        // The copies that large files keep to be written into are no version of anything.
        static const QRegularExpression spare("/\\.[^/]*\\.spare$");
        all.removeIf([](const Snapshot::iterator& file) { return file.key().contains(spare); });
        all["push"] = testing::PrintToString(pushRegistry().registrations()).c_str();
        return all;
    }

    Snapshot undisturbedResult()
    {
        EXPECT_EQ(installNewVersion(), Status::Success);
        return everything();
    }

    static QStringList without(const char* pattern, QStringList changes)
    {
        const QRegularExpression unwanted(pattern);
        changes.removeIf([&](const QString& change) { return change.contains(unwanted); });
        return changes;
    }

    SuiteFiles m_files;
};

TEST_P(Rollback, CancellingAtAnyStepUndoesEverything)
{
    const Snapshot before = everything();
    dialogs().acceptAll();

    for (const int step : {0, 2, 3, 4, 5, 9, 12, 13, 14, 15, 16, 17, 20}) {
        if (!GetParam().isUpdate() && (step == 4 || step == 16))
            continue;
        SCOPED_TRACE(step);
        dialogs().cancelProgressAt(step);

        EXPECT_EQ(installAsking(m_files, GetParam().target).status, Status::UserCancelled);
        EXPECT_EQ(dialogs().prompts().last().title,
                  GetParam().isUpdate() ? "Update Cancel" : "Install Cancel");
        EXPECT_THAT(changesBetween(before, everything()), IsEmpty());
    }
}

TEST_P(Rollback, TakingACancellationBackLetsTheInstallFinish)
{
    const Snapshot expected = undisturbedResult();
    startOver();
    dialogs().answer(Key::Left);
    if (GetParam().isUpdate())
        dialogs().answer(Key::Left);
    dialogs().answer({Key::Left, Key::Right, Key::Right});
    dialogs().cancelProgressAt(9);
    dialogs().cancelProgressAt(20);

    EXPECT_EQ(installAsking(m_files, GetParam().target).status, Status::Success);
    EXPECT_THAT(changesBetween(expected, everything()), IsEmpty());
}

TEST_P(Rollback, AFailingFileOperationCostsNothing)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    const Snapshot before = everything();
    const Snapshot expected = undisturbedResult();

    for (int nth = 1; !HasFailure(); ++nth) {
        startOver();
        int status = 0;
        const Fault fault = failFileOperation(nth, [&] { status = installNewVersion(); });
        if (fault.isEmpty()) {
            std::cout << nth - 1 << " operations failed in turn\n";
            break;
        }

        // A backup, a socket file or a source taken over that cannot be deleted is no reason to
        // go back.
        SCOPED_TRACE(qPrintable(fault));
        if (status == Status::Success)
            EXPECT_THAT(without("added .*(_bak|pushregkvm|downloads/.*)",
                                changesBetween(expected, everything())),
                        IsEmpty());
        else
            EXPECT_THAT(changesBetween(before, everything()), IsEmpty());
    }
}

class PowerCut : public Rollback {
protected:
    void SetUp() override { SKIP_UNLESS_FAULTS_CAN_BE_INJECTED(); }

    /// Cuts the power at each file operation from the given one on, and checks what is left.
    void cutInTurn(int first, const std::function<void()>& work, const std::function<void()>& check)
    {
        int nth = first;
        for (; !HasFailure(); ++nth) {
            startOver();
            const Fault fault = cutPowerAtFileOperation(nth, work);
            if (fault.isEmpty())
                break;
            SCOPED_TRACE(qPrintable(fault));
            check();
        }
        EXPECT_GT(nth, first);
        std::cout << "power cut at operations " << first << " to " << nth - 1 << " in turn\n";
    }

    /// Without the sources, which the cut may have taken, and without the traces that it may leave:
    /// a used-up identifier, an empty index, a socket and a file being staged under a hidden name.
    Snapshot suites()
    {
        static const QRegularExpression ignored("/downloads/|/JAMInfo/\\.|/maxsuiteid(_card1)?$");
        Snapshot files = everything();
        files.removeIf([](const Snapshot::iterator& file) {
            return file.key().contains(ignored) || file.value().isEmpty();
        });

        // Nothing on the disk tells that an update in place had got as far as the registrations.
        if (GetParam().source == GetParam().target)
            files.remove("push");
        return files;
    }

    void expectRepeatedInstallToSucceed()
    {
        const Outcome out = given(version("2", "chess"), GetParam().target);
        EXPECT_EQ(hasData(out.home), GetParam().isUpdate());
        EXPECT_EQ(J2ME_PLIX_GetPermission(out.id, kHttpPermission),
                  char(J2ME_SEC_Permission::ONE_SHOT));
        EXPECT_THAT(pushRegistry().registrations(),
                    ElementsAre(PushRegistration{out.id, "games.Chess", "sms://:2", "*"}));
    }
};

TEST_P(PowerCut, DuringTheInstallOrItsRollbackLeavesOneWholeVersion)
{
    const Snapshot oldVersion = suites();
    ASSERT_EQ(installNewVersion(), Status::Success);
    const Snapshot newVersion = suites();

    int cutsBeforeCommit = 0;
    const auto check = [&] {
        // The permission file itself, not a copy of it that was still being staged.
        static const QRegularExpression committed("/chess\\.ss$");
        const bool isCommitted = !snapshot().keys().filter(committed).isEmpty();
        cutsBeforeCommit += isCommitted ? 0 : 1;
        settle();
        EXPECT_THAT(changesBetween(isCommitted ? newVersion : oldVersion, suites()), IsEmpty());
        expectRepeatedInstallToSucceed();
    };
    cutInTurn(
        1, [&] { installNewVersion(); }, check);

    // Up to the commit, an install that is cancelled at its very end does just the same.
    const auto installAndCancel = [&] {
        dialogs().acceptAll();
        dialogs().cancelProgressAt(20);
        installAsking(m_files, GetParam().target);
    };
    cutInTurn(cutsBeforeCommit + 1, installAndCancel, check);
}

using PowerCutAndCardOut = PowerCut;

TEST_P(PowerCutAndCardOut, CostNoData)
{
    const auto check = [&] {
        removeCard();
        settle();
        insertCard();
        expectRepeatedInstallToSucceed();
    };
    cutInTurn(
        1, [&] { installNewVersion(); }, check);
}

const auto kScenarios =
    testing::Values(Scenario{"FirstInstall", AM_Global::NoDevice, AM_Global::Phone},
                    Scenario{"Update", AM_Global::Phone, AM_Global::Phone},
                    Scenario{"UpdateOntoTheCard", AM_Global::Phone, AM_Global::Card1},
                    Scenario{"UpdateBesideManySuites", AM_Global::Phone, AM_Global::Phone, true});

INSTANTIATE_TEST_SUITE_P(, Rollback, kScenarios, testing::PrintToStringParamName());
INSTANTIATE_TEST_SUITE_P(, PowerCut, kScenarios, testing::PrintToStringParamName());
INSTANTIATE_TEST_SUITE_P(, PowerCutAndCardOut,
                         testing::Values(Scenario{"UpdateFromTheCard", AM_Global::Card1,
                                                  AM_Global::Phone}),
                         testing::PrintToStringParamName());

} // namespace
} // namespace plix::test
