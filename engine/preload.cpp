// The install of a factory suite: no questions, and links in place of copies.

#include "engine/backups.h"
#include "engine/manager.h"
#include "engine/push_client.h"
#include "engine/push_entries.h"
#include "engine/push_request.h"
#include "engine/recovery.h"
#include "engine/steps.h"
#include "engine/suite_facts.h"
#include "engine/suite_layout.h"
#include "engine/undo_log.h"
#include "package/status.h"
#include "storage/file_io.h"
#include "storage/file_utils.h"
#include "storage/markers.h"
#include "storage/saturate.h"

using namespace plix;

namespace {

/// The factory suite would take over the copy's index line, and so strand its saved data.
int refuseInstalledCopy(const J2ME_PLIX_Manager& manager)
{
    const bool isInstalled = manager.updating && manager.existingDevice == manager.targetDevice;
    return isInstalled ? Status::AlreadyPreloaded : Status::Ok;
}

int placeAndRecord(J2ME_PLIX_Manager& manager, J2ME_PLIX_MidletSuite& suite)
{
    noteRecordValues(manager, suite);
    manager.suiteDir = suiteHomeIn(manager.javaHome, manager.suiteId, SuiteArea::Factory);
    if (!isOwnSuiteHome(manager.suiteId, manager.suiteDir))
        return Status::IoError;

    UndoLog undo;
    undo.add([&] { return removeSuiteDirectory(manager.suiteDir); });
    const int status = inOrder({
        [&] { return manager.newPreload(suite); },
        // A record must not name a suite whose icons a power cut could still empty.
        [&] { return ioStatus(flushFileSystem(manager.suiteDir)); },
        [&] { return ioStatus(backUpDeviceFiles(manager, undo)); },
        [&] { return manager.writePreloadRegistry(suite); },
    });
    if (status == Status::Ok)
        discardDeviceBackups(manager.targetDevice);
    else if (undo.rollBack()) // else the marker stays, and the next transaction settles it
        removeMarker(Marker::Install);
    return status;
}

int replacePushEntries(const J2ME_PLIX_Manager& manager, const J2ME_PLIX_MidletSuite& suite,
                       const J2ME_SEC_Permission::Levels& granted)
{
    if (suite.getJadProps() && manager.updating)
        unRegPush(manager.suiteId);

    PushEntries entries;
    return inOrder({
        [&] { return checkPushEntries(suite.getJadProps(), granted, entries); },
        [&] { return registerPushEntries(manager.suiteId, entries); },
    });
}

} // namespace

int J2ME_PLIX_Manager::preload(int& suiteId, int& folderSize, QString& name, QString& suiteDir,
                               QString& iconPath)
{
    J2ME_PLIX_MidletSuite suite(jarPath, jadPath);
    if (!hasManifest(suite) || !canBeRecorded(*this, *suite.getJarProps()))
        return Status::InvalidJar;

    // From the first look at the index to the last record, as every Java transaction.
    const TransactionLock lock;
    if (!lock.isHeld())
        return Status::GeneralFailure;
    const PushExchanges exchanges;
    QString installedVersion;
    J2ME_SEC_Permission::Levels granted = {};
    const int status = inOrder({
        // Within a caller's transaction, the caller has settled what the last one left.
        [&] { return lock.isOutermost() ? settleInterruptedInstall() : Status::Ok; },
        [&] { return initialize(); },
        [&] { return allocateID(suite, updating, installedVersion); },
        [&] { return refuseInstalledCopy(*this); },
        [&] { return authenticateSuite(*this, suite, Trust::Given, granted); },
        // Kept on success, like an install's, until the caller has registered the suite.
        [&] { return ioStatus(writeInstallMarker(this->suiteId)); },
        [&] { return placeAndRecord(*this, suite); },
    });
    if (status != Status::Ok)
        return status;

    suiteId = this->suiteId;
    folderSize = saturated<int>(J2ME_PLIX_GetFolderSize(this->suiteDir));
    name = suite.getJarProps()->name;
    suiteDir = this->suiteDir;
    iconPath = relativeIconPath(*this);
    return replacePushEntries(*this, suite, granted);
}
