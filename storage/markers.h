#pragma once

#include "platform/base/file_lock.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

/// The small files by which one process, or one boot, tells the next what is going on.
namespace plix {

/// The crash-recovery markers. One of them exists while a transaction runs, so one that is found at
/// any other time tells of an interrupted transaction. A removal's marker names a suite that the
/// user chose to remove, and whose removal is to be finished.
enum class Marker { Install, Update, Removal };

/// The suites of an update; the two are the same when it stays on its device.
struct UpdateIds {
    int oldId = -1;
    int newId = -1;

    bool operator==(const UpdateIds&) const = default;
};

/// Each makes the markers' directory when it is missing and writes the marker in one step. False
/// when the marker is not on the medium; it is then gone, unless even its removal failed.
[[nodiscard]] bool writeInstallMarker(int id);
[[nodiscard]] bool writeUpdateMarker(UpdateIds ids);
[[nodiscard]] bool writeRemovalMarker(int id);

/// Each gives nothing when the marker is missing or damaged.
std::optional<int> readInstallMarker();
std::optional<UpdateIds> readUpdateMarker();
std::optional<int> readRemovalMarker();

/// True when the marker is gone afterwards, also when there was none.
bool removeMarker(Marker marker);

/// Calls off a removal whose suite is still listed but could not be given back its registration:
/// the removal's marker becomes an install marker of the same suite, under which the next
/// transaction registers it again. It renames, and so works where no file can be written. False
/// when there is no removal marker, or another install marker holds the place.
[[nodiscard]] bool callOffRemoval();

/// Keeps the Java transactions of all programs (installs, updates, moves and removals) apart, from
/// the first look at the markers to the last write. Within one process a second holder shares the
/// lock of the first, and only the first may take a marker for a leftover of a transaction that
/// was cut off: the others may be running inside that transaction, which wrote it.
///
/// A transaction may let go of the lock while it asks the user something (TransactionPause). Once
/// its marker is down, it holds the marker's own lock meanwhile: the marker is not a leftover, and
/// no other transaction may begin, for its undo works on backups that a second one would replace.
/// The settings of other suites may still be stored.
class TransactionLock {
public:
    /// For a transaction. It waits, as for the lock, while another one is paused with its marker.
    TransactionLock();
    /// For one change of the stored levels or settings of a listed suite. Not held while a paused
    /// transaction concerns the suite: its home may be aside, or about to be replaced.
    explicit TransactionLock(int changedSuiteId);
    ~TransactionLock();
    Q_DISABLE_COPY_MOVE(TransactionLock)

    /// False when another program kept it too long, or it was let go for a question and could not
    /// be had back; the caller must then change nothing.
    [[nodiscard]] bool isHeld() const { return m_lock && m_lock->isHeld(); }
    /// Whether this holder came first in its process, so that any marker is a leftover.
    [[nodiscard]] bool isOutermost() const { return isHeld() && m_isOutermost; }

private:
    /// Waits, as the lock itself does, until `mayGoOn` is true while the lock is held.
    void takeWhen(const std::function<bool()>& mayGoOn);

    std::optional<uqx::FileLock> m_lock;
    bool m_isOutermost;
};

/// Lets the other programs go on while a person is asked something, until resume(). Before this
/// transaction's marker is down, their transactions may run too, and whatever was read under the
/// lock must be checked again once it is back. After, the marker's own lock keeps them out; should
/// that lock not be had, the pause keeps the transaction lock instead. Does nothing inside another
/// pause.
class TransactionPause {
public:
    TransactionPause();
    ~TransactionPause();
    Q_DISABLE_COPY_MOVE(TransactionPause)

    /// False when the lock could not be had again; the caller must then change nothing.
    [[nodiscard]] bool resume();

private:
    std::vector<uqx::UniqueFd> m_heldMarkers;
    std::optional<uqx::FileLockPause> m_pause;
};

/// Exists while the user is looking for a newer version of a suite. Another program creates it.
QString checkForUpdateMarkerPath();

} // namespace plix
