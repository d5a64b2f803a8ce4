#include "engine/removal.h"

#include "engine/backups.h"
#include "engine/delete_notify_list.h"
#include "engine/push_client.h"
#include "engine/questions.h"
#include "engine/recovery.h"
#include "engine/suite_layout.h"
#include "package/status.h"
#include "platform/toolkit/message_dialog.h"
#include "storage/device_layout.h"
#include "storage/devices.h"
#include "storage/file_io.h"
#include "storage/file_utils.h"
#include "storage/index_file.h"
#include "storage/markers.h"
#include "storage/registry.h"
#include "storage/suite_index.h"
#include "storage/suite_queries.h"

#include <algorithm>
#include <optional>
#include <tuple>

using namespace plix;

namespace {

/// A device takes new suites only while it has both its index and its last identifier, or neither.
void repairLastId(AM_Global::Device device)
{
    const QString lastIdPath = lastIdPathOf(device);
    const QString indexPath = indexPathOf(device);
    if (hasContent(lastIdPath))
        return;

    if (!hasContent(indexPath)) {
        removeFile(indexPath);
        removeFile(lastIdPath);
    } else if (const auto index = readIndex(indexPath)) {
        // A line with another device's identifier is a damaged one.
        std::optional<int> lastId;
        for (const IndexEntry& entry : *index) {
            if (deviceOf(entry.id) == device)
                lastId = std::max(lastId.value_or(entry.id), entry.id);
        }
        if (lastId)
            std::ignore = writeLastId(lastIdPath, *lastId);
    }
}

/// Also removes the old version that an interrupted update may have left beside the suite.
int removeHome(const QString& home)
{
    removeSuiteDirectory(backupOf(home));
    return J2ME_PLIX_RmRf(home);
}

bool unlistMovedSuite(AM_Global::Device device, int suiteId)
{
    const QString indexPath = indexPathOf(device);
    return restoreLinesFromBackup(device) &&
           (!hasContent(indexPath) || dropIndexEntry(indexPath, suiteId));
}

} // namespace

int J2ME_PLIX_Deinstall(int suiteId, unsigned int flags)
{
    if (!(flags & J2ME_PLIX_DEINSTALL_RUNNING) && suiteId > 0 &&
        suiteId == J2ME_PLIX_GetRunningId()) {
        showError(UMessageDlg::tr(
            "TXT_RID_INSTRUCTIONALTXT_CANNOT_UNINSTALL_WHILE_APPLICATION_IS_RUNNING",
            "Cannot uninstall while the application is running."));
        return Status::SuiteRunning;
    }
    const TransactionLock transaction;
    if (!transaction.isHeld())
        return Status::IoError;

    const AM_Global::Device device = deviceOf(suiteId);
    if (device == AM_Global::NoDevice)
        return Status::NotFound;

    QString notifyUrl;
    const QString home = J2ME_PLIX_GetSuiteHome(suiteId);
    // A home that a forged line places elsewhere, or one reached through a link, is neither
    // removed nor unlisted: either would leave the suite's real directory without its line.
    if (!isOwnSuiteHome(suiteId, home))
        return Status::IoError;
    const bool wasThere = !isMissing(home);
    J2ME_PLIX_GetDeleteNotify(suiteId, notifyUrl);

    // The line goes first, so that a removal that fails leaves the suite whole or unlisted. With
    // neither a directory nor an index, the suite may well be on a card that is out.
    const QString indexPath = indexPathOf(device);
    const bool listed = findIndexEntry(indexPath, suiteId).has_value();
    // A rewrite of the index whose flush failed has taken the line off all the same.
    if (listed ? !dropIndexEntry(indexPath, suiteId) && !isUnlisted(indexPath, suiteId)
               : !readIndex(indexPath) || (!wasThere && isMissing(indexPath)))
        return Status::IoError;

    // Unlisted, the suite is gone, so one step that fails does not hold up the others. Files that
    // could not be removed are the caller's to sweep later.
    const bool removed = removeHome(home) == Status::Ok;
    const bool queued = notifyUrl.isEmpty() || queueDeleteNotification(notifyUrl);
    repairLastId(device);
    unRegPush(suiteId);
    return removed ? ioStatus(queued) : Status::IoError;
}

int J2ME_PLIX_Remove(int suiteId)
{
    const AM_Global::Device device = deviceOf(suiteId);
    if (device == AM_Global::NoDevice)
        return Status::NotFound;
    const QString home = J2ME_PLIX_GetSuiteHome(suiteId);
    if (!isOwnSuiteHome(suiteId, home)) // as in J2ME_PLIX_Deinstall()
        return Status::Failed;
    if (isMissing(home))
        return Status::Ok;

    // The line goes first, so that a power cut leaves none that points at half a suite. An index
    // that cannot be rewritten keeps the whole suite, which stays listed.
    if (!unlistMovedSuite(device, suiteId) && !isUnlisted(indexPathOf(device), suiteId))
        return Status::Failed;
    const bool removed = removeHome(home) == Status::Ok;

    const QString lastIdPath = lastIdPathOf(device);
    if (!hasContent(lastIdPath) && hasContent(backupOf(lastIdPath)))
        std::ignore = movePath(backupOf(lastIdPath), lastIdPath);
    repairLastId(device);
    discardDeviceBackups(device);
    return removed ? Status::Ok : Status::Failed;
}

int J2ME_PLIX_CleanMidpSys()
{
    return J2ME_PLIX_RmRf(J2ME_PLIX_GetMidpSysDir());
}

int J2ME_PLIX_CleanDevice(AM_Global::Device device)
{
    return J2ME_PLIX_IsDeviceMounted(device) ? J2ME_PLIX_RmRf(J2ME_PLIX_GetJavaHome(device))
                                             : Status::Failed;
}

int J2ME_PLIX_RemoveDeleteNotifyList()
{
    return ioStatus(clearDeleteNotifications());
}
