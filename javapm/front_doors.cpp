// The ways into the core install, and what they tell the user afterwards.

#include "engine/prompts.h"
#include "engine/questions.h"
#include "engine/status_messages.h"
#include "frontend/memory_full.h"
#include "frontend/packaged_suite.h"
#include "frontend/post_list.h"
#include "javapm/java_package_manager.h"
#include "package/midlet_suite.h"
#include "package/status.h"
#include "platform/toolkit/message_dialog.h"
#include "storage/file_io.h"
#include "storage/file_utils.h"

#include <QScopeGuard>

using namespace plix;

namespace {

// With no silent bits set, getInstallFlagUIDisplay() is true, and chooseTarget() leaves the device
// and folder as they are.
constexpr short kInteractive = 0;

} // namespace

bool J2ME_PLIX_PackageManager::install(const QString& path, const QString& jadPath, short flag)
{
    QString jar = path;
    QString jad = jadPath;
    QString unpackDir;
    // Captures by reference, so it sees the directory that J2ME_PLIX_CheckQSDJAR() fills in later.
    // It runs on every return, and so only after the core install is done with the unpacked files.
    const auto removeUnpackDir = qScopeGuard([&] {
        if (!unpackDir.isEmpty())
            J2ME_PLIX_RmRf(unpackDir);
    });

    bool isPackage = false;
    if (!jad.isEmpty()) {
        if (!J2ME_PLIX_CheckQSDJAD(jad, jar))
            return refuseLocalFile(Status::InvalidDescriptor);
    } else if (!path.isEmpty()) {
        bool otaSave = false;
        const int result = J2ME_PLIX_CheckQSDJAR(path, jar, jad, unpackDir, otaSave);
        // Only these two results end the install here. A cancellation keeps its own status, while
        // a failure is reported as an invalid jar.
        if (result == Status::Failed || result == Status::UserCancelled)
            return refuseLocalFile(result == Status::Failed ? Status::InvalidJar : result);
        isPackage = result == kPackageAccepted;
        // Must be set before the core install, which takes the flag and clears it at its start, so
        // that it counts for one install only.
        m_qsdPostPending = otaSave;
    }

    int status = 0;
    int otaTimeout = 0;
    int suiteId = -1;
    QString installNotifyUrl;
    QString nextUrl;
    QList<QString> deleteNotifyUrls;
    // The status and URLs received here are dropped: reportOutcome() works from the members that
    // the core install leaves behind.
    const bool installed = install(jar, jad, {}, {}, status, installNotifyUrl, otaTimeout,
                                   deleteNotifyUrls, nextUrl, suiteId, flag);
    if (getInstallFlagUIDisplay(flag)) {
        reportOutcome();
        if (installed)
            popupLaunchDlg(suiteId);
    }
    // On success the core install removes the jar and descriptor it was given, but knows nothing
    // of the package they came from. After a failure the package stays.
    if (installed && isPackage)
        removeFile(path);
    return installed;
}

// Runs the core install interactively and drops the next URL and the suite identifier. It doesn't
// call reportOutcome(), so telling the user the final result is left to the caller.
bool J2ME_PLIX_PackageManager::install(const QString& jarPath, const QString& jadPath,
                                       const QString& callerInfo, const QString& midletUrl,
                                       int& status, QString& installNotifyUrl, int& otaTimeout,
                                       QList<QString>& deleteNotifyUrls)
{
    QString nextUrl;
    int suiteId = -1;
    return install(jarPath, jadPath, callerInfo, midletUrl, status, installNotifyUrl, otaTimeout,
                   deleteNotifyUrls, nextUrl, suiteId, kInteractive);
}

bool J2ME_PLIX_PackageManager::installOTA(const QString& jarPath, const QString& jadPath,
                                          const QString& callerInfo, const QString& midletUrl,
                                          int& status, QString& installNotifyUrl, int& otaTimeout,
                                          QList<QString>& deleteNotifyUrls, QString& nextUrl,
                                          int& suiteId, short flag)
{
    const bool installed =
        install(jarPath, jadPath, callerInfo, midletUrl, status, installNotifyUrl, otaTimeout,
                deleteNotifyUrls, nextUrl, suiteId, flag);
    if (!getInstallFlagUIDisplay(flag))
        return installed;

    // This status gets its own message and reaches the caller as a general failure; a silent
    // install has returned above with it unchanged. m_lastStatus keeps the real value in both
    // cases.
    if (status == Status::SuiteRunning) {
        showError(UMessageDlg::tr(
            "TXT_RID_INSTRUCTIONALTXT_CANNOT_INSTALL_WHILE_THE_APPLICATION_IS_RUNNING",
            "Cannot install while the application is running."));
        status = Status::GeneralFailure;
    } else {
        // Reads m_lastStatus rather than `status`, in which the core install has already turned
        // AlreadyInstalled into GeneralFailure.
        reportOutcome();
    }
    return installed;
}

bool J2ME_PLIX_PackageManager::install(const QString& jarPath, const QString& jadPath,
                                       const QString& callerInfo, const QString& midletUrl,
                                       QList<int>& statuses, QList<QString>& installNotifyUrls,
                                       int& otaTimeout, QList<QString>& deleteNotifyUrls,
                                       QString& nextUrl, int& suiteId, short flag)
{
    int status = 0;
    QString installNotifyUrl;
    const bool installed =
        installOTA(jarPath, jadPath, callerInfo, midletUrl, status, installNotifyUrl, otaTimeout,
                   deleteNotifyUrls, nextUrl, suiteId, flag);
    // Both lists grow by one entry on success and failure alike, even when the URL is empty, so a
    // status and its URL keep the same index if the lists came in equally long.
    statuses += status;
    installNotifyUrls += installNotifyUrl;
    J2ME_JAM_GetQSDPost(statuses, installNotifyUrls, true);
    return installed;
}

void J2ME_PLIX_PackageManager::getSuiteName(const QString& jarPath, const QString& jadPath,
                                            QString& name)
{
    // Stays empty, but not null, when neither source has a name.
    name = "";
    const J2ME_PLIX_MidletSuite suite(jarPath, jadPath);
    // The jar's name wins over the descriptor's. Either set of properties may be null, and an
    // empty name counts as none.
    for (const J2ME_PLIX_SuiteProperties* properties : {suite.getJarProps(), suite.getJadProps()}) {
        if (properties && !properties->name.isEmpty()) {
            name = properties->name;
            return;
        }
    }
}

bool J2ME_PLIX_PackageManager::refuseLocalFile(int status)
{
    // The core install is not reached on this path, so the status has to be recorded here. The
    // constant false lets the caller refuse and return in one statement.
    m_lastStatus = status;
    J2ME_PLIX_Error_Message(status);
    return false;
}

void J2ME_PLIX_PackageManager::reportOutcome() const
{
    if (m_lastStatus != Status::InsufficientMemory) {
        J2ME_PLIX_Error_Message(m_lastStatus);
        return;
    }

    // Any device but card 1 gets the phone's text, and one that is neither of the two gets it
    // without the figures below.
    const bool onCard = m_lastDevice == AM_Global::Card1;
    QString text = onCard ? UMessageDlg::tr("TXT_RID_INSTRUCTIONALTXT_YOUR_MEMORY_CARD_IS_FULL",
                                            "Your memory card is full.")
                          : UMessageDlg::tr("TXT_RID_INSTRUCTIONALTXT_YOUR_PHONE_MEMORY_IS_FULL",
                                            "Your phone memory is full.");
    // remember() resets the figures at each install and fills them only if the descriptor file
    // exists. Both must be positive: with 4096 program bytes and 0 data bytes, the message has no
    // details.
    const bool declaresNeeds = m_programSpaceBytes > 0 && m_dataSpaceBytes > 0;
    if (declaresNeeds && (onCard || m_lastDevice == AM_Global::Phone))
        text += memoryFullDetails(m_needAdditionalBytes, m_dataSpaceBytes, m_programSpaceBytes);
    J2ME_PLIX_MessageBox(memoryFullTitle(), text);
}
