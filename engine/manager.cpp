#include "engine/manager.h"

#include "engine/installed_copy.h"
#include "engine/recovery.h"
#include "engine/removal.h"
#include "engine/status_messages.h"
#include "engine/suite_layout.h"
#include "package/status.h"
#include "storage/device_layout.h"
#include "storage/devices.h"
#include "storage/file_io.h"
#include "storage/file_utils.h"
#include "storage/index_file.h"
#include "storage/suite_index.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <optional>

using namespace plix;

namespace {

bool isIntact(int id)
{
    const QString home = J2ME_PLIX_GetSuiteHome(id);
    return isOwnSuiteHome(id, home) && holdsSuite(home);
}

/// Passes over identifiers that are in use although the last-identifier file does not know it,
/// and those that begin a damaged line of the index.
int firstUnusedId(const J2ME_PLIX_Manager& manager, const QByteArray& index, int id)
{
    const QSet<int> listed = idsNamedIn(index, id);

    const auto hasDirectory = [&](SuiteArea area) {
        const QString home = suiteHomeIn(manager.javaHome, id, area);
        return statusOf(home, Links::Refuse).has_value() && !isForeign(home);
    };
    while (listed.contains(id) || hasDirectory(SuiteArea::Downloaded) ||
           hasDirectory(SuiteArea::Factory))
        ++id;
    return id;
}

/// Whether the device has never recorded a suite. A power cut in its very first install or preload
/// may have left the last identifier without an index, which must not block it for ever.
bool isUnused(const J2ME_PLIX_Manager& manager, const DeviceLayout& layout, int lastId)
{
    const auto holdsFirstSuite = [&](SuiteArea area) {
        return holdsSuite(suiteHomeIn(manager.javaHome, layout.firstId, area));
    };
    const bool hasNoLastId = lastId == Status::Failed;
    return hasNoLastId || (lastId == layout.firstId && !holdsFirstSuite(SuiteArea::Downloaded) &&
                           !holdsFirstSuite(SuiteArea::Factory));
}

int allocateNewId(J2ME_PLIX_Manager& manager)
{
    const DeviceLayout& layout = *layoutOf(manager.targetDevice);
    const int lastId = J2ME_PLIX_GetMaxId(manager.targetDevice);
    const bool hasIndex = QFileInfo::exists(manager.indexPath);
    const std::optional<QByteArray> index = readIndexFile(manager.indexPath);
    if (!index)
        return Status::IoError;
    // Lines that are all damaged, and no last identifier to go with them, are what the removal of
    // the last good suite leaves. The device must stay usable, and the lines are kept. A line
    // with another device's identifier is as damaged as one without any.
    const auto listsOwnSuite = [&] {
        return std::ranges::any_of(indexedIdsIn(*index), [&](int id) { return layout.owns(id); });
    };
    const bool knowsNoSuite =
        lastId == Status::Failed && !listsOwnSuite() && hasContent(manager.indexPath);
    const bool filesAgree =
        hasIndex ? lastId >= 0 || knowsNoSuite : isUnused(manager, layout, lastId);
    if (!filesAgree)
        return Status::IoError;

    manager.suiteId =
        firstUnusedId(manager, *index, hasIndex && lastId >= 0 ? lastId + 1 : layout.firstId);
    return layout.owns(manager.suiteId) ? Status::Ok : Status::NoIdLeft;
}

} // namespace

J2ME_PLIX_Manager::J2ME_PLIX_Manager(const QString& jarPath, const QString& jadPath,
                                     const QString& callerInfo, const QString& midletUrl,
                                     AM_Global::Device device)
    : jadPath(jadPath), jarPath(jarPath), midletUrl(midletUrl), callerInfo(callerInfo),
      targetDevice(device), existingDevice(AM_Global::NoDevice),
      javaHome(J2ME_PLIX_GetJavaHome(device)), existingSuiteId(-1)
{}

void J2ME_PLIX_Manager::setJavaHome(AM_Global::Device device)
{
    javaHome = J2ME_PLIX_GetJavaHome(device);
}

int J2ME_PLIX_Manager::initialize()
{
    keepData = 0;
    // An unknown device has no Java home. allocateID() refuses it for want of an index.
    if (!layoutOf(targetDevice))
        return Status::Ok;

    downloadAppsDir = javaHome + '/' + areaName(SuiteArea::Downloaded);
    jamInfoDir = jamInfoDirOf(targetDevice);
    indexPath = indexPathOf(targetDevice);
    maxSuiteIdPath = lastIdPathOf(targetDevice);
    return ioStatus(J2ME_PLIX_EnsureDir(downloadAppsDir) == Status::Ok &&
                    J2ME_PLIX_EnsureDir(jamInfoDir) == Status::Ok);
}

int J2ME_PLIX_Manager::allocateID(J2ME_PLIX_MidletSuite& suite, bool& updating,
                                  QString& installedVersion)
{
    if (indexPath.isEmpty() || !layoutOf(targetDevice) || !suite.getJarProps())
        return Status::Failed;
    const std::optional<InstalledCopy> copy = findInstalledCopy(*suite.getJarProps(), targetDevice);
    if (!copy)
        return Status::IoError;

    existingDevice = copy->device;
    existingSuiteId = copy->id;
    installedVersion = copy->version;
    updating = existingDevice != AM_Global::NoDevice;
    if (existingDevice == AM_Global::Preload) {
        J2ME_PLIX_Error_Message(Status::AlreadyPreloaded);
        return Status::AlreadyPreloaded;
    }

    if (updating && !reviveOldVersion(existingSuiteId))
        return Status::IoError;
    if (updating && !isIntact(existingSuiteId)) {
        // What cannot be removed safely, such as a home reached through a link, stays listed;
        // a second copy elsewhere would leave it behind for good.
        if (!isOwnSuiteHome(existingSuiteId, J2ME_PLIX_GetSuiteHome(existingSuiteId)))
            return Status::IoError;
        J2ME_PLIX_Deinstall(existingSuiteId, 0);
        updating = false;
    }

    if (!updating || existingDevice != targetDevice)
        return allocateNewId(*this);
    suiteId = existingSuiteId;
    return Status::Ok;
}
