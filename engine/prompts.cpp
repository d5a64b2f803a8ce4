/*
 * The functions here build their dialog on the stack and run it with exec(), so the caller waits
 * until it closes and no dialog outlives its call.
 */
#include "engine/prompts.h"

#include "package/status.h"
#include "platform/toolkit/icon_reader.h"
#include "platform/toolkit/notice_dialog.h"

J2ME_PLIX_DoubleScreenDlg::J2ME_PLIX_DoubleScreenDlg(int, UMessageDlg::MessageDlgType type,
                                                     const QString& title, const QString& text,
                                                     const QString& leftSoftkey,
                                                     const QString& rightSoftkey, QWidget* parent,
                                                     const char* name, bool modal,
                                                     unsigned int flags)
    : UMessageDlg(title, text, type, 0, parent, name, modal, flags)
{
    // One key alone is dropped too: with "OK" on the left and an empty right text,
    // setSoftkeyText() is not called.
    if (!leftSoftkey.isEmpty() && !rightSoftkey.isEmpty())
        setSoftkeyText(leftSoftkey, rightSoftkey);
}

int J2ME_PLIX_ScrollDialog(QString& text, QString& title, const QString& leftSoftkey,
                           const QString& rightSoftkey, bool& accepted, int)
{
    UMessageDlg dialog(title, text, UMessageDlg::Question);
    dialog.setSoftkeyText(leftSoftkey, rightSoftkey);
    dialog.setTitleIcon(RES_ICON_Reader::getIcon("fm_java_midlet_small.gif", true));
    // Any other result of exec() gives false, so a refusal shows only here, not in the returned
    // status.
    accepted = dialog.exec() == QDialog::Accepted;
    return plix::Status::Ok;
}

int J2ME_PLIX_GeneralChooseDialog(const QString& title, const QString& text,
                                  const QString& leftSoftkey, const QString& rightSoftkey)
{
    UMessageDlg dialog(title, text, UMessageDlg::Question);
    dialog.setSoftkeyText(leftSoftkey, rightSoftkey);
    // The result of exec() is passed on as it is, not turned into a bool as in
    // J2ME_PLIX_ScrollDialog().
    return dialog.exec();
}

void J2ME_PLIX_MessageBox(const QString& title, const QString& text)
{
    // The unnamed dialog lives to the end of this statement, so until exec() has returned.
    if (!text.isEmpty())
        UMessageDlg(title, text, UMessageDlg::Information).exec();
}

void J2ME_PLIX_NoticeBox(const QString&, const QString& text)
{
    // The caller's title is not shown, so whatever the user must read belongs in the text.
    if (!text.isEmpty())
        UNoticeDlg(UNoticeDlg::Information, "", text).exec();
}
