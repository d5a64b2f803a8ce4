/*
 * Turns the message type into default soft-key labels on top of the general pop-up, which does the
 * showing and the answering.
 */
#include "platform/toolkit/message_dialog.h"

UMessageDlg::UMessageDlg(QWidget* parent, const char* name, bool modal, unsigned int flags)
    : UMessageDlg({}, {}, Question, 0, parent, name, modal, flags)
{}

UMessageDlg::UMessageDlg(const QString& title, const QString& text, MessageDlgType type,
                         int autoDismissTime, QWidget* parent, const char* name, bool modal,
                         unsigned int flags)
    : UPopup(parent, name, modal, flags)
{
    setTitle(title);
    setInstructText(text);
    setType(type);
    setAutoDismissTime(autoDismissTime);
}

// May be called again later: labels that differ from the previous defaults are kept, because
// setDefaultSoftkeyText() replaces the shown ones only while they equal those defaults.
void UMessageDlg::setType(MessageDlgType type)
{
    m_type = type;
    if (type == Question || type == Confirmation)
        setDefaultSoftkeyText(tr("TXT_RID_SOFTKEY_YES", "Yes"), tr("TXT_RID_SOFTKEY_NO", "No"));
    else
        setDefaultSoftkeyText(tr("TXT_RID_SOFTKEY_OK", "OK"), {});
}
