// Removing a suite at the application manager's request.

#include "engine/prompts.h"
#include "engine/questions.h"
#include "engine/removal.h"
#include "engine/suite_layout.h"
#include "javapm/app_database.h"
#include "javapm/interrupted_move.h"
#include "javapm/java_package_manager.h"
#include "package/byte_text.h"
#include "package/status.h"
#include "platform/am/am_mutex.h"
#include "platform/base/phone_path.h"
#include "platform/toolkit/message_dialog.h"
#include "platform/toolkit/notice_dialog.h"
#include "storage/file_io.h"
#include "storage/registry.h"
#include "storage/suite_queries.h"

#include <QFile>

#include <optional>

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

    // With the lock taken, the marker belongs to a move that is still running.
    if (const uqx::BusyLock lock; lock)
        settleInterruptedMove(suiteId);
    const int result = J2ME_PLIX_Deinstall(suiteId, flags);
    ::sync();
    if (result == Status::Ok) {
        if (m_removeAppFromMainMenu)
            m_removeAppFromMainMenu(suite->appKey.toUtf8().constData(), kUnregister);
        ::sync();
    } else if (result == Status::SuiteRunning || ifExistInstalledJavaSuite(suiteId)) {
        return false;
    }

    if (interactive)
        reportDeleted();
    notifyAmRMUninstall(suite->appKey, suite->folderUid);
    return true;
}

bool J2ME_PLIX_PackageManager::ifExistInstalledJavaSuite(int suiteId)
{
    const std::optional<SuiteFiles> files = registeredFilesOf(suiteId);
    return files && QFile::exists(files->jar);
}
