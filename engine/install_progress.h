#pragma once

#include "engine/questions.h"
#include "platform/toolkit/progress_dialog.h"

#include <QString>

#include <memory>

namespace plix {

/// Where the progress bar stands when a stage of the install is behind it.
enum class Milestone {
    Started = 0,
    Checked = 2,
    PushRegistered = 3,
    OldVersionAside = 4,
    DirectoriesMade = 5,
    JarPlaced = 9,
    JadPlaced = 12,
    IconsChosen = 13,
    SuiteIconExtracted = 14,
    FilesPlaced = 15,
    DataCarriedOver = 16,
    ReadyToRecord = 17,
    Done = 20,
};

/// The dialog of an install or an update, still hidden.
std::unique_ptr<UProgressDlg> makeProgressDialog(const QString& suiteName, bool updating);

/// Moves an install's progress dialog on and watches its cancel key.
class InstallProgress {
public:
    /// Without `visible` the dialog is neither shown nor moved. It may be null.
    InstallProgress(UProgressDlg* dialog, bool visible, Question cancelQuestion);

    void reach(Milestone milestone) const;

    /// Whether the other programs may store suites' settings while the user is asked.
    enum class Stores { GoOn, Wait };

    /// Reaches the milestone. Returns Ok, or 902 when the user has cancelled and stands by it.
    /// Unless `stores` waits, the settings lock is let go while the user is asked; 999 when the
    /// user goes on but it cannot be had back.
    [[nodiscard]] int pass(Milestone milestone, Stores stores = Stores::GoOn) const;

private:
    UProgressDlg* m_dialog;
    bool m_visible;
    Question m_cancelQuestion;
};

} // namespace plix
