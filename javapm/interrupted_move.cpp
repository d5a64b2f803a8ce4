#include "javapm/interrupted_move.h"

#include "engine/push_client.h"
#include "engine/removal.h"
#include "engine/suite_layout.h"
#include "javapm/app_database.h"
#include "package/byte_text.h"
#include "package/status.h"
#include "platform/config/uconfig.h"
#include "storage/device_layout.h"
#include "storage/file_io.h"
#include "storage/file_utils.h"
#include "storage/index_file.h"
#include "storage/markers.h"
#include "storage/registry_file.h"
#include "storage/suite_index.h"
#include "storage/suite_queries.h"

#include <QDir>
#include <QDirIterator>

#include <optional>
#include <tuple>
#include <utility>

namespace plix {
namespace {

/// One of the two suites of a move.
struct Twin {
    explicit Twin(const IndexEntry& entry)
        : id(entry.id), home(entry.home), database(appDatabasePath(deviceOf(id))),
          appKey(findAppKey(UConfig(database, true), id))
    {}

    [[nodiscard]] bool isRegistered() const { return !appKey.isNull(); }

    int id;
    QString home;
    QString database;
    QString appKey;
};

/// The same suite on the other of the two devices that a move connects.
std::optional<IndexEntry> findOriginalOf(const IndexEntry& copy)
{
    const AM_Global::Device target = deviceOf(copy.id);
    if (target != AM_Global::Phone && target != AM_Global::Card1)
        return std::nullopt;
    const auto source = target == AM_Global::Phone ? AM_Global::Card1 : AM_Global::Phone;
    for (const IndexEntry& entry : readIndex(indexPathOf(source)).value_or(QList<IndexEntry>())) {
        if (deviceOf(entry.id) == source && std::tie(entry.name, entry.vendor, entry.version) ==
                                                std::tie(copy.name, copy.vendor, copy.version))
            return entry;
    }
    return std::nullopt;
}

bool hasDataOfItsOwn(const Twin& suite, const Twin& other)
{
    for (const QString& directory : {suite.home + kRecordStoreDir, suite.home + kFilesDir}) {
        QDirIterator files(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString name = QDir(suite.home).relativeFilePath(files.next());
            // The permission file is keyed for its identifier, so the two never match.
            if (name.endsWith(".ss"))
                continue;
            const std::optional<QByteArray> bytes = readFile(files.filePath());
            if (!bytes || bytes != readFile(other.home + '/' + name))
                return true;
        }
    }
    return false;
}

bool isDispensable(const Twin& spare, const Twin& kept)
{
    if (!kept.isRegistered() || !hasContent(registryPathIn(kept.home)) ||
        spare.id == J2ME_PLIX_GetRunningId())
        return false;
    return !spare.isRegistered() || (spare.appKey == kept.appKey && !hasDataOfItsOwn(spare, kept));
}

bool isListed(int suiteId)
{
    return findIndexEntry(indexPathOf(deviceOf(suiteId)), suiteId).has_value();
}

bool isDeviceThere(int suiteId)
{
    return isDirectory(jamInfoDirOf(deviceOf(suiteId)));
}

/// Whether the suite is no longer listed on its device. One on a card that is out is not gone.
bool isGone(int suiteId)
{
    return isDeviceThere(suiteId) && !isListed(suiteId);
}

bool isWhole(int suiteId)
{
    const std::optional<IndexEntry> entry = findIndexEntry(indexPathOf(deviceOf(suiteId)), suiteId);
    return entry && hasContent(registryPathIn(entry->home));
}

bool dropAppEntryOf(int suiteId)
{
    const QString database = appDatabasePath(deviceOf(suiteId));
    const QString appKey = findAppKey(UConfig(database, true), suiteId);
    return appKey.isNull() || dropAppEntry(database, appKey);
}

std::optional<MoveNote> readMoveNoteOnDisk()
{
    const std::optional<QByteArray> bytes = readMoveNote();
    const qsizetype end = bytes ? bytes->indexOf('\n') : -1;
    const QList<QByteArray> ids = end > 0 ? bytes->first(end).split(',') : QList<QByteArray>();
    const std::optional<int> original = ids.size() == 2 ? parseId(byteText(ids[0])) : std::nullopt;
    const std::optional<int> copy = ids.size() == 2 ? parseId(byteText(ids[1])) : std::nullopt;
    if (!original || !copy)
        return std::nullopt;
    const std::optional<SavedRegistration> registration = SavedRegistration::fromBytes(
        appDatabasePath(deviceOf(*original)), QByteArrayView(*bytes).sliced(end + 1));
    if (!registration)
        return std::nullopt;
    return MoveNote{*original, *copy, *registration};
}

} // namespace

bool MoveNote::write() const
{
    // A note that is still there could not be settled, and is the only one of what it puts back.
    if (readMoveNoteOnDisk())
        return false;
    if (writeMoveNote(idText(originalId).toUtf8() + ',' + idText(copyId).toUtf8() + '\n' +
                      original.toBytes()))
        return true;
    // One whose write reports failure may be there all the same.
    removeMoveNote();
    return false;
}

bool MoveNote::takeBack() const
{
    return (isGone(originalId) || restoreOriginal(false)) && removeMoveNote();
}

bool MoveNote::settle() const
{
    // On a card that is out, the original waits for its registration, and the note for the card.
    if (!isDeviceThere(originalId))
        return false;
    const bool wentThrough = !isListed(originalId) || readRemovalMarker() == originalId;
    return (wentThrough || restoreOriginal(isWhole(copyId))) && removeMoveNote();
}

bool MoveNote::restoreOriginal(bool keepsCopy) const
{
    const bool restored = original.restore();
    return (keepsCopy || dropAppEntryOf(copyId)) && restored;
}

int settleInterruptedMove(int wantedId)
{
    const std::optional<MoveNote> note = readMoveNoteOnDisk();
    if (note)
        note->settle();

    // The engine settles the copy's install marker while the original's card is out, and the
    // note is then the one that still names the copy.
    std::optional<int> copyId = readInstallMarker();
    if (!copyId && note)
        copyId = note->copyId;
    const auto copy =
        copyId ? findIndexEntry(indexPathOf(deviceOf(*copyId)), *copyId) : std::nullopt;
    const auto original = copy ? findOriginalOf(*copy) : std::nullopt;
    if (!copy || !original)
        return wantedId;

    Twin kept(*original);
    Twin spare(*copy);
    if (!kept.isRegistered() || (spare.isRegistered() && spare.id == wantedId))
        std::swap(kept, spare);
    if (!isDispensable(spare, kept))
        return wantedId;
    if (spare.isRegistered() && !dropAppEntry(spare.database, spare.appKey))
        return wantedId;
    J2ME_PLIX_MoveToPushRegistry(kept.id, spare.id);
    if (J2ME_PLIX_Remove(spare.id) != Status::Ok &&
        findIndexEntry(indexPathOf(deviceOf(spare.id)), spare.id))
        return wantedId;
    return spare.id == wantedId ? kept.id : wantedId;
}

void settleInterruptedRemoval()
{
    const std::optional<int> id = readRemovalMarker();
    const AM_Global::Device device = id ? deviceOf(*id) : AM_Global::NoDevice;
    if (!id || !isDirectory(jamInfoDirOf(device)))
        return;

    // Once its line is gone, only files are left, and no notification of the removal is due.
    const QString home = J2ME_PLIX_GetSuiteHome(*id);
    const bool gone = findIndexEntry(indexPathOf(device), *id)
                          ? J2ME_PLIX_Deinstall(*id, J2ME_PLIX_DEINSTALL_RUNNING) == Status::Ok
                          : !isOwnSuiteHome(*id, home) || J2ME_PLIX_RmRf(home) == Status::Ok;
    const QString database = appDatabasePath(device);
    const QString appKey = findAppKey(UConfig(database, true), *id);
    const bool unregistered =
        appKey.isNull() || (MainMenu::dropItem(appKey) && dropAppEntry(database, appKey));
    if (gone && unregistered)
        removeMarker(Marker::Removal);
}

} // namespace plix
