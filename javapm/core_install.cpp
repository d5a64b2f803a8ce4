// The one install that every front door ends in.

#include "engine/menu_folders.h"
#include "engine/push_request.h"
#include "engine/recovery.h"
#include "engine/removal.h"
#include "engine/suite_layout.h"
#include "frontend/install.h"
#include "frontend/post_list_writer.h"
#include "javapm/app_database.h"
#include "javapm/app_registration.h"
#include "javapm/interrupted_move.h"
#include "javapm/java_package_manager.h"
#include "package/byte_text.h"
#include "package/status.h"
#include "platform/am/am_mutex.h"
#include "platform/config/uconfig.h"
#include "storage/device_layout.h"
#include "storage/file_io.h"
#include "storage/index_file.h"
#include "storage/markers.h"
#include "storage/pick_up.h"
#include "storage/space.h"

#include <QFile>

#include <tuple>
#include <utility>

#include <unistd.h>

using namespace plix;

struct J2ME_PLIX_PackageManager::Outcome {
    QString jarPath = {};
    QString jadPath = {};
    int status = Status::GeneralFailure;
    QString group = MenuFolder::kJava;
    bool updating = false;
    int oldSuiteId = -1;
    QString name = {}; ///< byte text
    AppEntry entry = {};
};

namespace {

namespace Flag {
constexpr short kSilentBits = 0x0F00;
constexpr short kFolderBits = 0x00F0;
constexpr short kDeviceBits = 0x000F;
constexpr short kNativeFolder = 0x0030;
constexpr short kCard1 = 0x0001;
constexpr short kCard2 = 0x0002;
} // namespace Flag

QString folderUidOf(const QString& group)
{
    return group == MenuFolder::kOperatorGroup ? MenuFolder::kOperator : group;
}

void removeInstallMarker(bool updating)
{
    removeMarker(updating ? Marker::Update : Marker::Install);
}

QString suiteCopyOf(const QString& source, const QString& suiteDir)
{
    return suiteDir + kFilesDir + '/' + fileNameOf(source);
}

/// Gives back the source files that the engine has moved into a suite about to be removed, and
/// the names of those it gave back.
QStringList returnSources(const QStringList& sources, const QString& suiteDir)
{
    QStringList returned;
    for (const QString& source : sources) {
        if (!source.isEmpty() && renameWithoutReplacing(suiteCopyOf(source, suiteDir), source))
            returned.append(source);
    }
    return returned;
}

} // namespace

bool J2ME_PLIX_PackageManager::getInstallFlagUIDisplay(short flag)
{
    return (flag & Flag::kSilentBits) == 0;
}

short J2ME_PLIX_PackageManager::getInstallFlagDevice(short flag, AM_Global::Device& device)
{
    if (getInstallFlagUIDisplay(flag))
        return 0;
    const auto bits = static_cast<short>(flag & Flag::kDeviceBits);
    device = bits == Flag::kCard1   ? AM_Global::Card1
             : bits == Flag::kCard2 ? AM_Global::Card2
                                    : AM_Global::Phone;
    return bits;
}

short J2ME_PLIX_PackageManager::getInstallFlagGroup(short flag, QString& folderUid)
{
    if (getInstallFlagUIDisplay(flag))
        return 0;
    const auto bits = static_cast<short>(flag & Flag::kFolderBits);
    folderUid = bits == Flag::kNativeFolder ? MenuFolder::kNative : MenuFolder::kJava;
    return bits;
}

bool J2ME_PLIX_PackageManager::install(const QString& jarPath, const QString& jadPath,
                                       const QString& callerInfo, const QString& midletUrl,
                                       int& status, QString& installNotifyUrl, int& otaTimeout,
                                       QList<QString>& deleteNotifyUrls, QString& nextUrl,
                                       int& suiteId, short flag)
{
    const bool postReport = std::exchange(m_qsdPostPending, false);
    Outcome outcome{.jadPath = jadPath};
    if (J2ME_PLIX_ProcessJarBeforeInstall(jarPath, outcome.jarPath) != Status::Ok) {
        status = m_lastStatus = Status::InvalidJar;
        return false;
    }
    const uqx::BusyLock lock;
    if (!lock) {
        AM_Global::systemBusyMessageBox();
        status = m_lastStatus = Status::GeneralFailure;
        return false;
    }

    // Held until the suite is registered and its marker gone.
    TransactionLock transaction;
    if (!transaction.isOutermost()) {
        status = m_lastStatus = Status::GeneralFailure;
        return false;
    }
    const PushExchanges exchanges;
    settleInterruptedMove();
    settleInterruptedRemoval();
    // The engine settles an interrupted install or update once the suite offered has passed its
    // first checks, so that a refusal changes nothing.
    const FollowingUpLeftovers followUp = followingUpLeftovers();
    chooseTarget(flag, outcome);
    AppEntry& entry = outcome.entry;
    J2ME_PLIX_Install_New(outcome.jarPath, jadPath, callerInfo, midletUrl, entry.device,
                          outcome.group, outcome.updating, entry.suiteId, outcome.oldSuiteId,
                          entry.sizeBytes, outcome.name, entry.directory, entry.icon,
                          outcome.status, installNotifyUrl, otaTimeout, deleteNotifyUrls, nextUrl,
                          getInstallFlagUIDisplay(flag));
    ::sync();
    entry.name = decodeByteText(outcome.name);
    remember(outcome);

    // Another program may have taken the locks while the user was asked, and kept them; the
    // suite is then not registered, and its marker waits for the next transaction.
    if (outcome.status == Status::Success &&
        !((transaction.isHeld() || transaction.regain()) && completeInstall(outcome)))
        m_lastStatus = Status::GeneralFailure;

    suiteId = entry.suiteId;
    status = m_lastStatus == Status::AlreadyInstalled ? Status::GeneralFailure : m_lastStatus;
    if (postReport)
        appendToPostList(status, installNotifyUrl);
    return status == Status::Success;
}

void J2ME_PLIX_PackageManager::chooseTarget(short flag, Outcome& outcome)
{
    if (getInstallFlagUIDisplay(flag))
        return;
    getInstallFlagDevice(flag, outcome.entry.device);
    if (AM_Global::TRVNFlexBitEnable())
        outcome.group = MenuFolder::kOperatorGroup;
    else
        getInstallFlagGroup(flag, outcome.group);
}

void J2ME_PLIX_PackageManager::remember(const Outcome& outcome)
{
    m_lastStatus = outcome.status;
    m_lastSuiteId = outcome.entry.suiteId;
    m_lastDevice = outcome.entry.device;
    if (!outcome.name.isEmpty())
        m_lastSuiteName = outcome.name;

    m_needAdditionalBytes = m_programSpaceBytes = m_dataSpaceBytes = 0;
    if (QFile::exists(outcome.jadPath)) {
        m_needAdditionalBytes = J2ME_PLIX_GetNeedSpaceInformation(
            /*jadFound=*/1, outcome.jadPath, m_programSpaceBytes, m_dataSpaceBytes);
    }
}

bool J2ME_PLIX_PackageManager::completeInstall(const Outcome& outcome)
{
    const AppEntry& entry = outcome.entry;
    const std::optional<QString> appKey = registerInstalled(outcome);
    if (!appKey && !outcome.updating) {
        const QStringList returned =
            returnSources({outcome.jarPath, outcome.jadPath}, entry.directory);
        const bool withdrawn = J2ME_PLIX_Deinstall(entry.suiteId, 0) == Status::Ok ||
                               isUnlisted(indexPathOf(deviceOf(entry.suiteId)), entry.suiteId);
        ::sync();
        if (withdrawn) {
            removeInstallMarker(outcome.updating);
            return false;
        }
        // A suite that keeps its line must stay whole: it takes its files back, and under its
        // marker the next transaction registers it. Until then it is not installed.
        for (const QString& source : returned)
            std::ignore = renameWithoutReplacing(source, suiteCopyOf(source, entry.directory));
        return false;
    }
    // Once the engine has committed an update, the new version is the suite, and what its
    // registration could not do the next transaction completes under the update's marker. Until
    // then the update has not succeeded.
    if (!appKey)
        return false;

    m_lastAppKey = *appKey;
    removeFile(outcome.jarPath);
    if (!outcome.jadPath.isEmpty())
        removeFile(outcome.jadPath);
    removeInstallMarker(outcome.updating);
    return true;
}

std::optional<QString> J2ME_PLIX_PackageManager::registerInstalled(const Outcome& outcome)
{
    const AppEntry& entry = outcome.entry;
    const QString folderUid = folderUidOf(outcome.group);
    const auto old = outcome.updating ? findRegistration(outcome.oldSuiteId) : std::nullopt;
    if (!old)
        return registerNew(appDatabasePath(entry.device), JPM_INSTALL, entry, folderUid);
    if (!updateEntry(*old, entry))
        return std::nullopt;

    // A power cut in the suite's first registration may have left a group without a menu item.
    const bool lacksMenuItem = m_getAppParentFolderUid && old->folderUid.isEmpty();
    if (lacksMenuItem && !addAppToMainMenu(old->appKey, folderUid, kEndOfFolder))
        return std::nullopt;

    announceAnew(*old, entry.device, folderUid);
    if (m_changeFolder && !lacksMenuItem && folderUid != old->folderUid) {
        m_changeFolder(old->appKey.toUtf8().constData(), old->folderUid.toUtf8().constData(),
                       folderUid.toUtf8().constData(), kEndOfFolder);
    }
    ::sync();
    return old->appKey;
}

bool J2ME_PLIX_PackageManager::updateEntry(const Registration& old, AppEntry entry)
{
    if (entry.device == old.device) {
        UConfig database(appDatabasePath(entry.device), false);
        return updateConfig(&database, old.appKey, entry.icon, entry.directory, entry.sizeBytes);
    }
    const AppEntry oldEntry = readAppEntry(old.device, old.appKey);
    entry.lockValue = oldEntry.lockValue;
    entry.fixedPosition = oldEntry.fixedPosition;
    entry.fixedAllPosition = oldEntry.fixedAllPosition;
    return transferEntry(old, entry);
}
