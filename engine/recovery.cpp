#include "engine/recovery.h"

#include "engine/backups.h"
#include "engine/push_client.h"
#include "engine/push_entries.h"
#include "engine/saved_data.h"
#include "engine/suite_layout.h"
#include "package/status.h"
#include "security/permission_file.h"
#include "storage/device_layout.h"
#include "storage/devices.h"
#include "storage/file_io.h"
#include "storage/index_file.h"
#include "storage/markers.h"
#include "storage/suite_index.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <utility>

namespace plix {

namespace {

bool isFullyRecorded(const IndexEntry& entry)
{
    const QString javaHome = J2ME_PLIX_GetJavaHome(deviceOf(entry.id));
    return holdsSuite(entry.home) && hasContent(permissionFilePath(javaHome, entry.skipvaneId));
}

bool bringBackOldVersion(const QString& home)
{
    return removeSuiteDirectory(home) && movePath(backupOf(home), home) == Replaced::Yes;
}

/// One side of an interrupted transaction, as it is on the disk at the time of asking.
struct Suite {
    Suite(int id, const QString& home)
        : id(id), device(deviceOf(id)), home(isOwnSuiteHome(id, home) ? home : QString())
    {}

    [[nodiscard]] std::optional<IndexEntry> entry() const
    {
        return findIndexEntry(indexPathOf(device), id);
    }

    [[nodiscard]] bool isComplete() const
    {
        const std::optional<IndexEntry> listed = entry();
        return listed && isFullyRecorded(*listed);
    }

    [[nodiscard]] bool hasBackup() const { return !home.isEmpty() && holdsSuite(backupOf(home)); }

    /// Whether its device is there and its home safe to remove and move. An install has no old
    /// suite to reach.
    [[nodiscard]] bool isWithinReach() const
    {
        return id < 0 || (isDirectory(J2ME_PLIX_GetJavaHome(device)) && !home.isEmpty());
    }

    int id;
    AM_Global::Device device;
    QString home; ///< empty unless it is safe to remove and move
};

/// Where the new suite of a transaction is built: among the downloaded suites, unless a factory
/// preload has begun one of its own.
QString newHomeOf(int id)
{
    const QString javaHome = J2ME_PLIX_GetJavaHome(deviceOf(id));
    const QString downloaded = suiteHomeIn(javaHome, id, SuiteArea::Downloaded);
    const QString factory = suiteHomeIn(javaHome, id, SuiteArea::Factory);
    return isMissing(downloaded) && !isMissing(factory) ? factory : downloaded;
}

/// An install has no old suite: its identifier is -1.
class InterruptedTransaction {
public:
    explicit InterruptedTransaction(UpdateIds ids)
        : m_old(ids.oldId, J2ME_PLIX_GetSuiteHome(ids.oldId)),
          m_new(ids.newId, newHomeOf(ids.newId))
    {}

    [[nodiscard]] bool settle() const
    {
        // Else a suite would seem to be unlisted.
        if (!readIndex(indexPathOf(m_new.device)) || !readIndex(indexPathOf(m_old.device)))
            return false;
        // What lies on cards alone may wait for them, and is not given up while one is out or
        // keeps a suite's home out of reach.
        if (concernsCardsAlone({m_old.id, m_new.id}) &&
            !(m_old.isWithinReach() && m_new.isWithinReach()))
            return false;
        if (!(isCommitted() ? finish() : undo()))
            return false;
        discardDeviceBackups(m_new.device);
        discardDeviceBackups(m_old.device);
        return true;
    }

private:
    [[nodiscard]] bool changesId() const { return m_new.id != m_old.id; }

    [[nodiscard]] bool isCommitted() const
    {
        const std::optional<IndexEntry> newEntry = m_new.entry();
        if (!newEntry || !isFullyRecorded(*newEntry))
            return false;

        // All cards use the same identifiers, so either one may stand for another suite by now.
        const std::optional<IndexEntry> oldEntry = m_old.entry();
        return !changesId() || !oldEntry ||
               (oldEntry->name == newEntry->name && oldEntry->vendor == newEntry->vendor &&
                isMissing(oldEntry->home));
    }

    [[nodiscard]] bool finish() const
    {
        if (changesId() && m_old.entry() && !dropIndexEntry(indexPathOf(m_old.device), m_old.id))
            return false;
        // On its own device an update moves the old version aside before it places the new one.
        // Without that copy the old version may still be in place, but registered with the new
        // one's push entries; so whichever version is there gets its own again.
        if (!changesId() && !m_old.hasBackup())
            restorePushEntries(m_old.id);
        if (!m_old.home.isEmpty())
            removeSuiteDirectory(backupOf(m_old.home));
        return true;
    }

    [[nodiscard]] bool undo() const
    {
        return (!changesId() || mustKeepNewSuite() || withdrawNewSuite()) &&
               (m_old.id < 0 || restoreOldSuite());
    }

    /// A marker can outlive its transaction by months, so a damaged record alone must not cost an
    /// installed suite the only copy of its data.
    [[nodiscard]] bool mustKeepNewSuite() const
    {
        return m_new.isComplete() || (m_new.entry() && holdsSuite(m_new.home) &&
                                      hasSavedData(m_new.home) && !m_old.hasBackup());
    }

    [[nodiscard]] bool withdrawNewSuite() const
    {
        // Without its card, only the old suite's line shows that the new one never took over. A
        // card in its first use has no records yet, but already the directory of the new suite.
        const bool deviceIsPresent = isDirectory(J2ME_PLIX_GetJavaHome(m_new.device));
        if (deviceIsPresent || m_old.entry())
            unRegPush(m_new.id);
        if (!deviceIsPresent)
            return true;

        // On a device's first use the last identifier is written before there is an index. Left
        // alone, it would block every later install there.
        const QString index = indexPathOf(m_new.device);
        const bool unlisted = QFileInfo::exists(index) ? dropIndexEntry(index, m_new.id)
                                                       : removeFile(lastIdPathOf(m_new.device));
        return unlisted && (m_new.home.isEmpty() || removeSuiteDirectory(m_new.home));
    }

    [[nodiscard]] bool restoreOldSuite() const
    {
        const bool isAside = m_old.hasBackup() && !m_old.isComplete();
        if (!restoreLinesFromBackup(m_old.device) || (isAside && !bringBackOldVersion(m_old.home)))
            return false;
        if (m_old.entry())
            restorePushEntries(m_old.id);
        return true;
    }

    Suite m_old;
    Suite m_new;
};

LeftoverFollowUp& currentFollowUp()
{
    static LeftoverFollowUp followUp;
    return followUp;
}

} // namespace

FollowingUpLeftovers::FollowingUpLeftovers(LeftoverFollowUp followUp)
    : m_outer(std::exchange(currentFollowUp(), std::move(followUp)))
{}

FollowingUpLeftovers::~FollowingUpLeftovers()
{
    currentFollowUp() = std::move(m_outer);
}

int settleInterruptedInstall()
{
    const LeftoverFollowUp& followUp = currentFollowUp();
    // A leftover that was kept aside for a card takes the place of one settled here, and waits for
    // the next transaction.
    for (const Marker marker : {Marker::Update, Marker::Install}) {
        const std::optional<UpdateIds> ids = readMarkerIds(marker);
        if (!ids)
            continue;
        // Settling again what a cut left half followed up finds it settled, and changes nothing.
        const bool isDone =
            InterruptedTransaction(*ids).settle() && (!followUp || followUp(marker, *ids));
        if (isDone) {
            if (!removeMarker(marker))
                return Status::IoError;
        } else if (!concernsCardsAlone(*ids)) {
            return Status::IoError;
        }
    }
    return Status::Ok;
}

bool reviveOldVersion(int id)
{
    const Suite suite(id, J2ME_PLIX_GetSuiteHome(id));
    return !suite.hasBackup() || holdsSuite(suite.home) ||
           (restoreLinesFromBackup(suite.device) && bringBackOldVersion(suite.home));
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
        if (suite.device != device || !fitsIndexLine(entry) ||
            !(QFileInfo::exists(suite.home) || suite.hasBackup()))
            return true;
        const auto listed = std::ranges::find(*current, entry.id, &IndexEntry::id);
        return (listed != current->end() && isFullyRecorded(*listed)) ||
               putIndexEntry(indexPath, entry);
    });
}

} // namespace plix
