// Removing a suite at the application manager's request.

#include "engine/prompts.h"
#include "engine/questions.h"
#include "engine/removal.h"
#include "engine/suite_layout.h"
#include "javapm/app_database.h"
#include "javapm/java_package_manager.h"
#include "package/byte_text.h"
#include "package/status.h"
#include "platform/base/phone_path.h"
#include "platform/toolkit/message_dialog.h"
#include "platform/toolkit/notice_dialog.h"
#include "storage/device_layout.h"
#include "storage/file_io.h"
#include "storage/index_file.h"
#include "storage/markers.h"
#include "storage/registry.h"
#include "storage/suite_index.h"
#include "storage/suite_queries.h"

#include <QFile>

#include <algorithm>
#include <optional>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

using namespace plix;

namespace {

/// The second argument of the main-menu removal: drop the database group as well.
constexpr int kUnregister = 1;

QString deleteQuestionText(int suiteId, const QString& suiteName)
{
    QList<QString> midletNames;
    if (J2ME_PLIX_GetMIDlets(suiteId, midletNames) < 2) {
        return UMessageDlg::tr("FMT_RID_INSTRUCTIONALTXT_WOULD_YOU_LIKE_TO_DELETE_1",
                               "Would you like to delete %1?")
            .arg(suiteName);
    }
    return decodeByteText(midletNames.join('\n')) + '\n' +
           UMessageDlg::tr(
               "TXT_RID_INSTRUCTIONALTXT_WOULD_YOU_LIKE_TO_DELETE_THE_ENTIRE_SUITE_AND_ALL_DATA",
               "Would you like to delete the entire suite and all data?");
}

bool confirmDelete(int suiteId, const QString& suiteName)
{
    QString text = deleteQuestionText(suiteId, suiteName);
    // MIDP 2.0 has the suite's own warning shown along with the question.
    QString warning;
    if (J2ME_PLIX_GetDeleteConfirm(suiteId, warning) == Status::Ok && !warning.isEmpty())
        text.prepend(decodeByteText(warning) + "\n\n");
    return ask(yesOrNo(UMessageDlg::tr("TXT_RID_HEADER_DELETE", "Delete"), text));
}

bool isCardPresent()
{
    const QString mountPoint = uqx::phonePath("/mmc/mmca1");
    const std::optional<struct stat> status = statusOf(mountPoint);
    return isDirectory(mountPoint + "/.system") && status && (status->st_mode & S_IRWXG) == S_IRWXG;
}

void reportMissingCard()
{
    showError(UMessageDlg::tr(
        "TXT_RID_INSTRUCTIONALTXT_APPLICATION_COULD_NOT_BE_DELETED_RE_INSERT_MEMORY_CARD",
        "Application could not be deleted. Please re-insert memory card and try again."));
}

void reportDeleted()
{
    J2ME_PLIX_NoticeBox(
        "", UNoticeDlg::tr(
                "TXT_RID_INSTRUCTIONALTXT_YOU_HAVE_SUCCESSFULLY_DELETED_THE_SELECTED_APPLICATION",
                "You have successfully deleted the selected application."));
}

} // namespace

bool J2ME_PLIX_PackageManager::uninstall(int suiteId, bool interactive, unsigned int flags)
{
    const std::optional<Registration> suite = findRegistration(suiteId);
    if (!suite)
        return false;
    if (interactive && !confirmDelete(suiteId, readAppEntry(suite->device, suite->appKey).name))
        return false;
    if (suite->device == AM_Global::Card1 && !isCardPresent()) {
        if (interactive)
            reportMissingCard();
        ::sync();
        return false;
    }

    const Removal removal = remove(suiteId, *suite, flags);
    ::sync();
    if (removal == Removal::Refused)
        return false;
    if (removal == Removal::Failed) {
        if (interactive)
            AM_Global::uninstallFailedMessageBox();
        return false;
    }
    if (interactive)
        reportDeleted();
    notifyAmRMUninstall(suite->appKey, suite->folderUid);
    return true;
}

/// The suite's files, line, group and menu item go together, or the suite stays whole. A power
/// cut on the way leaves a marker, by which the next transaction finishes the removal.
J2ME_PLIX_PackageManager::Removal
J2ME_PLIX_PackageManager::remove(int suiteId, const Registration& suite, unsigned int flags)
{
    const TransactionLock lock;
    int settledId = suiteId;
    if (!lock.isOutermost() || !settleLeftoverMarker(settledId) || settledId != suiteId)
        return Removal::Failed;
    // Another program may have moved or removed the suite meanwhile.
    const std::optional<Registration> current = findRegistration(suiteId);
    if (!current || current->appKey != suite.appKey)
        return Removal::Failed;
    // Without a message of its own, the removal's says that the suite is running.
    if (!(flags & J2ME_PLIX_DEINSTALL_RUNNING) && suiteId > 0 &&
        suiteId == J2ME_PLIX_GetRunningId()) {
        J2ME_PLIX_Deinstall(suiteId, flags);
        return Removal::Refused;
    }

    const SavedRegistration registration(appDatabasePath(suite.device), suite.appKey);
    if (!writeRemovalMarker(suiteId))
        return Removal::Failed;
    const bool unregistered =
        !m_removeAppFromMainMenu ||
        m_removeAppFromMainMenu(suite.appKey.toUtf8().constData(), kUnregister) != 0;
    const int result = unregistered ? J2ME_PLIX_Deinstall(suiteId, flags) : Status::Failed;
    // The removal takes the line off first, so a suite that is still listed is whole.
    if (result != Status::Ok && !isUnlisted(indexPathOf(deviceOf(suiteId)), suiteId)) {
        // The user hears that the suite stays, so it must not be removed later: what cannot be
        // registered again now, the next transaction registers.
        if (registration.restore())
            removeMarker(Marker::Removal);
        else
            std::ignore = callOffRemoval();
        return result == Status::SuiteRunning ? Removal::Refused : Removal::Failed;
    }
    // Unlisted, the suite is gone. Files that could not be removed keep the marker, under which
    // the next transaction sweeps them.
    if (result == Status::Ok || isMissing(J2ME_PLIX_GetSuiteHome(suiteId)))
        removeMarker(Marker::Removal);
    return Removal::Done;
}

bool J2ME_PLIX_PackageManager::ifExistInstalledJavaSuite(int suiteId)
{
    const std::optional<SuiteFiles> files = registeredFilesOf(suiteId);
    return files && QFile::exists(files->jar);
}
