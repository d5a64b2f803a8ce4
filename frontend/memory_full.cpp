/*
 * Builds the texts of the "Memory Full" boxes from translated labels and plain byte counts.
 */
#include "frontend/memory_full.h"

#include "platform/toolkit/message_dialog.h"

namespace plix {
namespace {

QString detailLine(const char* labelId, const char* label, qint64 bytes)
{
    // With the English label and 512 bytes the line reads "Data space:512bytes".
    return '\n' + UMessageDlg::tr(labelId, label) + QString::number(bytes) + "bytes";
}

} // namespace

QString memoryFullTitle()
{
    return UMessageDlg::tr("TXT_RID_HEADER_MEMORY_FULL", "Memory Full");
}

QString memoryFullDetails(qint64 requiredBytes, int dataSpace, int programSpace)
{
    // This line break and the one that starts each detail line together make the empty line.
    return '\n' +
           detailLine("TXT_RID_LABEL_FORMITEM_ADDITIONAL_MEMORY_REQUIRED",
                      "Additional memory required:", requiredBytes) +
           detailLine("TXT_RID_LABEL_FORMITEM_DATA_SPACE", "Data space:", dataSpace) +
           detailLine("TXT_RID_LABEL_FORMITEM_PROGRAM_SPACE", "Program space:", programSpace);
}

} // namespace plix
