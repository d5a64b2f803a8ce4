#pragma once

#include "platform/base/file_lock.h"

#include <QString>

#include <optional>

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
/// when the marker is not on the medium; it is then gone, unless even its removal failed. A
/// leftover in its place whose suites all lie on memory cards is kept aside for its card meanwhile,
/// and takes the place again when the marker is removed; when that card has one kept already, the
/// marker is not written.
[[nodiscard]] bool writeInstallMarker(int id);
[[nodiscard]] bool writeUpdateMarker(UpdateIds ids);
[[nodiscard]] bool writeRemovalMarker(int id);

/// Each gives nothing when the marker is missing or damaged.
std::optional<int> readInstallMarker();
std::optional<UpdateIds> readUpdateMarker();
std::optional<int> readRemovalMarker();
/// Any of the three; the suite of an install or a removal is the new one, with no old one.
std::optional<UpdateIds> readMarkerIds(Marker marker);

/// Whether every suite of the transaction lies on a memory card. A card that cannot be settled now
/// is no reason to refuse the phone: its leftover is settled when it can be, as long as it lasts.
[[nodiscard]] bool concernsCardsAlone(UpdateIds ids);

/// True when the marker is gone afterwards, also when there was none. A leftover that was kept
/// aside for a card while the marker held its place takes it again, one of a card that is there
/// first. So does one whose place the first holder of the transaction lock finds free.
bool removeMarker(Marker marker);

/// Calls off a removal whose suite is still listed but could not be given back its registration:
/// the removal's marker becomes an install marker of the same suite, under which the next
/// transaction registers it again. It renames, and so works where no file can be written. False
/// when there is no removal marker, or another install marker holds the place. A card's leftover in
/// the place is kept aside for its card first; false also when that card has one kept already.
[[nodiscard]] bool callOffRemoval();

/// The note by which a move tells what it changes in the application databases, written before it
/// changes them, so that what a failing medium or a power cut keeps the move from taking back is
/// taken back later. Only for the holder of the transaction lock. The write is false when the note
/// is not on the medium; the read gives nothing when there is none, or none of ours.
[[nodiscard]] bool writeMoveNote(QByteArrayView note);
std::optional<QByteArray> readMoveNote();
/// True when it is gone afterwards, also when there was none.
bool removeMoveNote();

/// Keeps the Java transactions of all programs (installs, updates, moves and removals) apart, from
/// the first look at the markers to the last write. Within one process a second holder shares the
/// lock of the first, and only the first may take a marker for a leftover of a transaction that
/// was cut off: the others may be running inside that transaction, which wrote it. A transaction
/// holds the settings lock too (SettingsLock), but for the questions of an install.
class TransactionLock {
public:
    TransactionLock();
    ~TransactionLock();
    Q_DISABLE_COPY_MOVE(TransactionLock)

    /// False when another program kept it too long, or it was let go for a question and could not
    /// be had back; the caller must then change nothing.
    [[nodiscard]] bool isHeld() const
    {
        return m_lock.isHeld() && m_settings && m_settings->isHeld();
    }
    /// Whether this holder came first in its process, so that any marker is a leftover.
    [[nodiscard]] bool isOutermost() const { return isHeld() && m_isOutermost; }
    /// Waits once more for locks that a question let go of and could not get back. True when both
    /// are held; whatever was read under them must be read again.
    bool regain();

private:
    uqx::FileLock m_lock;
    std::optional<uqx::FileLock> m_settings; ///< taken once the transaction lock is held

    bool m_isOutermost;
};

/// Keeps one change of a suite's stored permission levels or settings apart from the others and
/// from the Java transactions, whose moves and removals take the suite away.
class SettingsLock {
public:
    explicit SettingsLock(int suiteId);
    Q_DISABLE_COPY_MOVE(SettingsLock)

    /// False when another program kept it too long, or when another program's update of the suite
    /// on its device waits for its user with its records written, which it may still undo. The
    /// caller must then change nothing.
    [[nodiscard]] bool isHeld() const { return m_lock && m_lock->isHeld(); }

private:
    std::optional<uqx::FileLock> m_lock;
};

/// Held by an update while it asks whether to cancel once its records are written, which a cancel
/// would take back: meanwhile a store of its suite's levels or settings fails (see SettingsLock).
class UndoableRecords {
public:
    UndoableRecords();
    Q_DISABLE_COPY_MOVE(UndoableRecords)

    /// False when another program kept it too long: the stores must then wait for the answer.
    [[nodiscard]] bool isHeld() const { return m_lock.isHeld(); }

private:
    uqx::FileLock m_lock;
};

/// Lets the other programs' Java transactions run while a person is asked something, until
/// resume(). Whatever was read under the lock must be checked again once it is back. Fit only for
/// a question before the transaction's marker is down: a marker without its transaction's lock
/// reads as the leftover of one that was cut off.
class TransactionPause {
public:
    TransactionPause();
    ~TransactionPause();
    Q_DISABLE_COPY_MOVE(TransactionPause)

    /// False when the locks could not be had again; the caller must then change nothing.
    [[nodiscard]] bool resume();

private:
    uqx::FileLockPause m_transactions;
    uqx::FileLockPause m_settings;
};

/// Lets the other programs store suites' levels and settings while a person is asked something in
/// the middle of a transaction, until resume(), but for those of an updated suite whose records
/// the transaction has written and may still undo. No other transaction begins meanwhile. Does
/// nothing inside a TransactionPause.
class SettingsPause {
public:
    SettingsPause();
    ~SettingsPause();
    Q_DISABLE_COPY_MOVE(SettingsPause)

    /// False when the lock could not be had again: the transaction may undo, but must not go on.
    [[nodiscard]] bool resume();

private:
    uqx::FileLockPause m_pause;
};

/// Exists while the user is looking for a newer version of a suite. Another program creates it.
QString checkForUpdateMarkerPath();

} // namespace plix
