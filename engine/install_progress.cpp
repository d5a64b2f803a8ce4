#include "engine/install_progress.h"

#include "package/status.h"
#include "platform/toolkit/message_dialog.h"
#include "storage/markers.h"

#include <QApplication>

#include <optional>
#include <utility>

namespace plix {

std::unique_ptr<UProgressDlg> makeProgressDialog(const QString& suiteName, bool updating)
{
    const QString title = updating ? UMessageDlg::tr("TXT_RID_HEADER_UPDATING", "Updating")
                                   : UMessageDlg::tr("TXT_RID_HEADER_INSTALLING", "Installing");
    const QString text =
        updating ? UMessageDlg::tr("FMT_RID_INSTRUCTIONALTXT_UPDATING_COLON_1", "Updating: %1")
                 : UMessageDlg::tr("FMT_RID_INSTRUCTIONALTXT_INSTALLING_1", "Installing: %1");

    auto dialog = std::make_unique<UProgressDlg>(title, text.arg(suiteName),
                                                 static_cast<int>(Milestone::Done));
    dialog->setAutoReset(true);
    dialog->setMMAlign(Qt::AlignHCenter);
    dialog->setAutoPercentFlag(true);
    return dialog;
}

InstallProgress::InstallProgress(UProgressDlg* dialog, bool visible, Question cancelQuestion)
    : m_dialog(dialog), m_visible(visible && dialog), m_cancelQuestion(std::move(cancelQuestion))
{}

void InstallProgress::reach(Milestone milestone) const
{
    const bool starts = milestone == Milestone::Started;
    if (m_visible) {
        // A reset at the end of the bar would forget a last-moment cancellation.
        m_dialog->setAutoReset(milestone != Milestone::Done);
        m_dialog->setProgress(static_cast<int>(milestone));
        if (starts)
            m_dialog->show();
    }
    if (m_visible || starts)
        QApplication::processEvents();
}

int InstallProgress::pass(Milestone milestone, Stores stores) const
{
    reach(milestone);
    if (!m_dialog || !m_dialog->wasCancelled())
        return Status::Ok;
    if (!m_visible)
        return Status::UserCancelled;
    // Once the marker is down, the other transactions wait for the answer, but the suites' settings
    // may be stored. Before it, the caller has let go of both locks already.
    std::optional<SettingsPause> pause;
    if (stores == Stores::GoOn)
        pause.emplace();
    if (ask(m_cancelQuestion))
        return Status::UserCancelled;
    if (pause && !pause->resume())
        return Status::GeneralFailure;

    m_dialog->reset();
    m_dialog->show();
    return Status::Ok;
}

} // namespace plix
