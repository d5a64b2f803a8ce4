/*
 * Looks for one device that can hold a suite, and explains the refusal to the user when there is
 * none.
 */
#include "frontend/space_check.h"

#include "engine/prompts.h"
#include "engine/status_messages.h"
#include "frontend/memory_full.h"
#include "package/status.h"
#include "platform/am/am_global.h"
#include "platform/toolkit/message_dialog.h"
#include "storage/space_rule.h"

using namespace plix;

int _checkSpace(int programSpace, int dataSpace, int jarSize, int dataSize, int& status)
{
    if (programSpace < 0 || dataSpace < 0) {
        J2ME_PLIX_Error_Message(Status::InvalidDownload);
        status = Status::InvalidDescriptor;
        return 0;
    }

    const SuiteSizes sizes{programSpace, dataSpace, jarSize, dataSize};
    const qint64 need = spaceNeeded(sizes);
    // The need is not split: one device must have room for all of it, and the first that has ends
    // the search. `status` is then left as the caller set it, which checkVersionAndSpace() relies
    // on.
    for (const auto device : {AM_Global::Phone, AM_Global::Card1, AM_Global::Card2}) {
        if (hasRoomFor(device, need))
            return 1;
    }

    QString text =
        UMessageDlg::tr("TXT_RID_INSTRUCTIONALTXT_YOUR_MEMORY_IS_FULL", "Your memory is full.");
    if (sizes.declared() > 0)
        text += memoryFullDetails(need, dataSpace, programSpace);
    J2ME_PLIX_MessageBox(memoryFullTitle(), text);
    status = Status::InsufficientMemory;
    return 0;
}
