// An install either succeeds completely or leaves the phone as it was, whatever interrupts it.

#include "security/permission_store.h"
#include "tests/engine/engine_test.h"
#include "tests/support/fault_injection.h"

#include <QRegularExpression>

#include <functional>
#include <iostream>

namespace plix::test {
namespace {

struct Scenario {
    const char* name;
    bool isUpdate;
    AM_Global::Device target;

    friend void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }
};

class Rollback : public EngineTest, public testing::WithParamInterface<Scenario> {
protected:
    /// A new phone with another suite on it. Except for the update on one device, the target
    /// device has never held a suite.
    void startOver()
    {
        usePhone(QString("phone%1").arg(++m_phones));
        if (GetParam().isUpdate) {
            const Outcome old = given(version("1", "old name"));
            putFile(old.home + "/rms/scores", "high");
            putFile(old.home + "/Files/book.idx", "openings");
            given({.name = "Bystander"});
        } else {
            given({.name = "Bystander"}, AM_Global::Card1);
        }
        m_files = download(version("2", "chess"));
    }

    static SuiteBuilder version(const QString& number, const QString& baseName)
    {
        return {.version = number,
                .midlets = {"Chess, i.png, games.Chess"},
                .jadAttributes = {{"MIDlet-Push-1", "sms://:" + number + ", games.Chess, *"}},
                .entries = {{"i.png", "icon"}},
                .baseName = baseName};
    }

    /// Files and registrations in a form that compares between phones.
    Snapshot everything()
    {
        Snapshot all = state();
        for (QByteArray& content : all)
            content.replace(root().toUtf8(), "");
        all["push"] = testing::PrintToString(pushRegistry().registrations()).c_str();
        return all;
    }

    Snapshot undisturbedResult()
    {
        startOver();
        EXPECT_EQ(install(m_files, GetParam().target).status, Status::Success);
        return everything();
    }

    static QStringList without(const char* pattern, QStringList changes)
    {
        changes.removeIf(
            [&](const QString& change) { return change.contains(QRegularExpression(pattern)); });
        return changes;
    }

    SuiteFiles m_files;
    int m_phones = 0;
};

TEST_P(Rollback, CancellingAtAnyStepUndoesEverything)
{
    startOver();
    const Snapshot before = everything();
    dialogs().acceptAll();

    for (const int step : {0, 2, 3, 4, 5, 9, 12, 13, 14, 15, 16, 17, 20}) {
        if (!GetParam().isUpdate && (step == 4 || step == 16))
            continue;
        SCOPED_TRACE(step);
        dialogs().cancelProgressAt(step);

        EXPECT_EQ(installAsking(m_files, GetParam().target).status, Status::UserCancelled);
        EXPECT_EQ(dialogs().prompts().last().title,
                  GetParam().isUpdate ? "Update Cancel" : "Install Cancel");
        EXPECT_THAT(changesBetween(before, everything()), IsEmpty());
    }
}

TEST_P(Rollback, TakingACancellationBackLetsTheInstallFinish)
{
    const Snapshot expected = undisturbedResult();
    startOver();
    dialogs().answer(Key::Left);
    if (GetParam().isUpdate)
        dialogs().answer(Key::Left);
    dialogs().answer({Key::Left, Key::Right, Key::Right});
    dialogs().cancelProgressAt(9);
    dialogs().cancelProgressAt(20);

    EXPECT_EQ(installAsking(m_files, GetParam().target).status, Status::Success);
    EXPECT_THAT(changesBetween(expected, everything()), IsEmpty());
}

TEST_P(Rollback, AFailingFileOperationCostsNothing)
{
    if (!canInjectFaults())
        GTEST_SKIP() << "system calls cannot be supervised here";
    const Snapshot expected = undisturbedResult();
    startOver();
    const Snapshot before = everything();

    for (int nth = 1; !HasFailure(); ++nth) {
        startOver();
        int status = 0;
        const Fault fault =
            failFileOperation(nth, [&] { status = install(m_files, GetParam().target).status; });
        if (fault.isEmpty()) {
            std::cout << nth - 1 << " operations failed in turn\n";
            break;
        }

        // A backup or a socket file that cannot be deleted is no reason to go back.
        SCOPED_TRACE(qPrintable(fault));
        if (status == Status::Success)
            EXPECT_THAT(
                without("added .*(_bak|pushregkvm)", changesBetween(expected, everything())),
                IsEmpty());
        else
            EXPECT_THAT(changesBetween(before, everything()), IsEmpty());
    }
}

/// Cuts the power at each file operation of an install, and then repeats the install.
class PowerCut : public Rollback {
protected:
    void cutAtEveryOperation(const std::function<void()>& work)
    {
        if (!canInjectFaults())
            GTEST_SKIP() << "system calls cannot be supervised here";
        startOver();
        const Snapshot expected = afterInstalling();

        for (int nth = 1; !HasFailure(); ++nth) {
            startOver();
            const Fault fault = cutPowerAtFileOperation(nth, work);
            if (fault.isEmpty()) {
                std::cout << "power cut at " << nth - 1 << " operations in turn\n";
                break;
            }

            // A file that was being staged under a hidden name may be left beside its target.
            SCOPED_TRACE(qPrintable(fault));
            EXPECT_THAT(without("added .*/JAMInfo/\\.(?!installingid$|updatingid$)",
                                changesBetween(expected, afterInstalling())),
                        IsEmpty());
        }
    }

private:
    /// The suite's identifier is masked, since one that a cut install has used up is not reused.
    Snapshot afterInstalling()
    {
        const int id = given(version("2", "chess"), GetParam().target).id;
        const QRegularExpression itsId(QString("(?<!\\d)0*%1(?!\\d)").arg(id));
        EXPECT_EQ(J2ME_PLIX_GetPermission(id, 2), char(J2ME_SEC_Permission::ONE_SHOT));

        Snapshot masked;
        const Snapshot files = everything();
        for (const auto& [name, content] : files.asKeyValueRange()) {
            masked[QString(name).replace(itsId, "<id>")] =
                name.endsWith("chess.ss")
                    ? "<keyed>"
                    : QString::fromLatin1(content).replace(itsId, "<id>").toLatin1();
        }
        return masked;
    }
};

TEST_P(PowerCut, DuringTheInstallCostsNothing)
{
    cutAtEveryOperation([&] { install(m_files, GetParam().target); });
}

TEST_P(PowerCut, DuringTheRollbackCostsNothing)
{
    cutAtEveryOperation([&] {
        dialogs().acceptAll();
        dialogs().cancelProgressAt(20);
        installAsking(m_files, GetParam().target);
    });
}

const auto kScenarios = testing::Values(Scenario{"FirstInstall", false, AM_Global::Phone},
                                        Scenario{"Update", true, AM_Global::Phone},
                                        Scenario{"UpdateOntoTheCard", true, AM_Global::Card1});

INSTANTIATE_TEST_SUITE_P(, Rollback, kScenarios, testing::PrintToStringParamName());
INSTANTIATE_TEST_SUITE_P(, PowerCut, kScenarios, testing::PrintToStringParamName());

} // namespace
} // namespace plix::test
