#include "settings/failed_save.h"

#include "platform/toolkit/message_dialog.h"

namespace plix {

void reportFailedSave(QWidget* window)
{
    // The texts of status 999, the general failure.
    UMessageDlg(
        UMessageDlg::tr("TXT_RID_HEADER_INSTALLATION_FAILED", "Installation Failed"),
        UMessageDlg::tr("TXT_RID_INSTRUCTIONALTXT_INSTALLATION_FAILED", "Installation failed."),
        UMessageDlg::Information, 0, window)
        .exec();
}

} // namespace plix
