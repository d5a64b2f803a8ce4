#include "engine/recovery.h"

#include "engine/backups.h"
#include "engine/push_client.h"
#include "engine/push_entries.h"
#include "engine/suite_layout.h"
#include "package/status.h"
#include "security/permission_file.h"
#include "storage/devices.h"
#include "storage/file_io.h"
#include "storage/file_utils.h"
#include "storage/index_file.h"
#include "storage/markers.h"
#include "storage/registry_file.h"
#include "storage/suite_index.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace plix {

namespace {

AM_Global::Device deviceOf(int id)
{
    AM_Global::Device device = AM_Global::NoDevice;
    J2ME_PLIX_GetDeviceById(id, device);
    return device;
}

bool isFullyRecorded(const QList<IndexEntry>& index, int id)
{
    const auto entry = std::ranges::find(index, id, &IndexEntry::id);
    return entry != index.end() && hasContent(registryPathIn(entry->home)) &&
           hasContent(permissionFilePath(J2ME_PLIX_GetJavaHome(deviceOf(id)), entry->skipvaneId));
}

/// One side of an interrupted transaction.
struct Suite {
    Suite(int id, const QString& home)
        : id(id), device(deviceOf(id)), home(isOwnSuiteHome(id, home) ? home : QString())
    {}

    [[nodiscard]] bool hasBackup() const
    {
        return !home.isEmpty() && QFileInfo::exists(backupOf(home));
    }

    [[nodiscard]] bool hasSavedData() const
    {
        return !home.isEmpty() && !QDir(home + kRecordStoreDir).isEmpty();
    }

    int id;
    AM_Global::Device device;
    QString home; ///< empty unless it is safe to remove and move
};

/// An install has no old suite: its identifier is -1.
class InterruptedTransaction {
public:
    explicit InterruptedTransaction(UpdateIds ids)
        : m_old(ids.oldId, J2ME_PLIX_GetSuiteHome(ids.oldId)),
          m_new(ids.newId, suiteHomeIn(J2ME_PLIX_GetJavaHome(deviceOf(ids.newId)), ids.newId,
                                       SuiteArea::Downloaded))
    {}

    [[nodiscard]] bool settle() const
    {
        const std::optional<QList<IndexEntry>> index = readIndex(indexPathOf(m_new.device));
        if (!index)
            return false;

        // A marker can outlive its transaction by months, so a damaged record alone must not cost
        // a listed suite the only copy of its data.
        const bool isInUse = std::ranges::count(*index, m_new.id, &IndexEntry::id) > 0 &&
                             m_new.hasSavedData() && !m_old.hasBackup();
        const bool committed = isInUse || isFullyRecorded(*index, m_new.id);
        if (!committed && !undo())
            return false;

        discardDeviceBackups(m_new.device);
        discardDeviceBackups(m_old.device);
        if (committed && m_old.hasBackup())
            J2ME_PLIX_RmRf(backupOf(m_old.home));
        return true;
    }

private:
    [[nodiscard]] bool undo() const
    {
        if (m_new.id != m_old.id && !withdrawNewSuite())
            return false;
        if (m_old.id < 0)
            return true;
        if (!restoreLinesFromBackup(m_old.device) || !restoreOldHome())
            return false;
        restorePushEntries(m_old.id);
        return true;
    }

    [[nodiscard]] bool withdrawNewSuite() const
    {
        const bool deviceIsPresent = QFileInfo::exists(jamInfoDirOf(m_new.device));
        if (!deviceIsPresent)
            return true;

        // On a device's first use the last identifier is written before there is an index. Left
        // alone, it would block every later install there.
        const QString index = indexPathOf(m_new.device);
        const bool unlisted = QFileInfo::exists(index) ? dropIndexEntry(index, m_new.id)
                                                       : removeFile(lastIdPathOf(m_new.device));
        unRegPush(m_new.id);
        return unlisted && removeNewHome();
    }

    [[nodiscard]] bool removeNewHome() const
    {
        return m_new.home.isEmpty() || J2ME_PLIX_RmRf(m_new.home) == Status::Ok;
    }

    [[nodiscard]] bool restoreOldHome() const
    {
        if (!m_old.hasBackup())
            return true;
        return removeNewHome() &&
               (QFileInfo::exists(m_old.home) || movePath(backupOf(m_old.home), m_old.home));
    }

    Suite m_old;
    Suite m_new;
};

std::optional<UpdateIds> idsIn(Marker marker)
{
    if (marker == Marker::Update)
        return readUpdateMarker();
    const std::optional<int> id = readInstallMarker();
    return id ? std::optional(UpdateIds{.newId = *id}) : std::nullopt;
}

} // namespace

int settleInterruptedInstall()
{
    for (const Marker marker : {Marker::Update, Marker::Install}) {
        const std::optional<UpdateIds> ids = idsIn(marker);
        if (ids && !(InterruptedTransaction(*ids).settle() && removeMarker(marker)))
            return Status::IoError;
    }
    return Status::Ok;
}

bool restoreLinesFromBackup(AM_Global::Device device)
{
    const QString indexPath = indexPathOf(device);
    if (!hasContent(backupOf(indexPath)))
        return true;
    const std::optional<QList<IndexEntry>> backup = readIndex(backupOf(indexPath));
    const std::optional<QList<IndexEntry>> current = readIndex(indexPath);
    if (!backup || !current)
        return false;

    return std::ranges::all_of(*backup, [&](const IndexEntry& entry) {
        const Suite suite(entry.id, entry.home);
        const bool isLost = suite.device == device && fitsIndexLine(entry) &&
                            (QFileInfo::exists(suite.home) || suite.hasBackup()) &&
                            !isFullyRecorded(*current, entry.id);
        return !isLost || putIndexEntry(indexPath, entry);
    });
}

} // namespace plix
