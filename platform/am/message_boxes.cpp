#include "platform/am/am_global.h"
#include "platform/toolkit/icon_reader.h"
#include "platform/toolkit/message_dialog.h"

namespace {

constexpr char kErrorIcon[] = "Dialog_Error.gif";
constexpr char kNoticeIcon[] = "Dialog_Notice.gif";

void inform(const char* icon, const QString& title, const QString& text)
{
    UMessageDlg box(title, text, UMessageDlg::Information);
    box.setTitleIcon(RES_ICON_Reader::getIcon(icon));
    box.exec();
}

} // namespace

void AM_Global::systemBusyMessageBox()
{
    inform(kErrorIcon, UMessageDlg::tr("TXT_RID_HEADER_SYSTEM_BUSY", "System Busy"),
           UMessageDlg::tr("TXT_RID_INSTRUCTIONALTXT_SYSTEM_BUSY",
                           "Another application is being installed. Please try again later."));
}

void AM_Global::installCompleteMessageBox()
{
    inform(kNoticeIcon, UMessageDlg::tr("TXT_RID_HEADER_INSTALL_COMPLETE", "Install Complete"),
           UMessageDlg::tr("TXT_RID_INSTRUCTIONALTXT_INSTALL_COMPLETE",
                           "The application has been installed."));
}

void AM_Global::uninstallCompleteMessageBox()
{
    inform(kNoticeIcon, UMessageDlg::tr("TXT_RID_HEADER_UNINSTALL_COMPLETE", "Uninstall Complete"),
           UMessageDlg::tr("TXT_RID_INSTRUCTIONALTXT_UNINSTALL_COMPLETE",
                           "The application has been uninstalled."));
}

void AM_Global::uninstallFailedMessageBox()
{
    inform(kErrorIcon, UMessageDlg::tr("TXT_RID_HEADER_UNINSTALL_FAILED", "Uninstall Failed"),
           UMessageDlg::tr("TXT_RID_INSTRUCTIONALTXT_UNINSTALL_FAILED",
                           "The application could not be uninstalled."));
}
