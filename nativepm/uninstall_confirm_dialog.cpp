/*
 * Fills a two-key message dialog with a question about one application and turns its slots into
 * the dialog's result: slotOk() accepts, slotCancel() rejects.
 */
#include "nativepm/uninstall_confirm_dialog.h"

AM_UninstallConfirmDlg::AM_UninstallConfirmDlg(const QString& name, const QString& secondText,
                                               const QString& /*thirdText*/, QWidget* parent,
                                               const char* objectName)
    : AM_UninstallConfirmDlg(name, secondText, parent, objectName)
{}

AM_UninstallConfirmDlg::AM_UninstallConfirmDlg(const QString& name, const QString& /*secondText*/,
                                               QWidget* parent, const char* objectName)
    : UMessageDlg(parent, objectName, true, 0), m_name(name)
{
    // The qualified call runs this class's init() and no override: m_name is set by now, but a
    // derived part does not exist yet during construction.
    AM_UninstallConfirmDlg::init();
}

void AM_UninstallConfirmDlg::init()
{
    setTitle("Uninstall");
    setInstructText(QString("Would you like to uninstall %1?").arg(m_name));
    setSoftkeyText("Yes", "No");
}

void AM_UninstallConfirmDlg::slotCancel()
{
    reject();
}

void AM_UninstallConfirmDlg::slotOk()
{
    accept();
}
