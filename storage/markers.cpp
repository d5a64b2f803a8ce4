#include "storage/markers.h"

#include "package/byte_text.h"
#include "package/status.h"
#include "platform/base/beneath.h"
#include "platform/base/phone_path.h"
#include "storage/device_layout.h"
#include "storage/devices.h"
#include "storage/file_io.h"
#include "storage/file_utils.h"
#include "storage/identity.h"
#include "storage/index_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

namespace plix {

namespace {

/// Where the second identifier of "00500,20000" begins.
constexpr int kNewIdOffset = kIdDigits + 1;

QString markerDir()
{
    return J2ME_PLIX_GetMidpHome() + "/JAMInfo";
}

QString markerPath(Marker marker)
{
    switch (marker) {
    case Marker::Update:
        return markerDir() + "/.updatingid";
    case Marker::Removal:
        return markerDir() + "/.removingid";
    default:
        return markerDir() + "/.installingid";
    }
}

/// A move's note of the registrations that it changes.
QString moveNotePath()
{
    return markerDir() + "/.movingregistration";
}

/// Far more than a suite's group of some twenty short keys.
constexpr qsizetype kMaxMoveNoteBytes = qsizetype{64} * 1024;

/// Where a leftover of a transaction on the card waits while another transaction's marker has its
/// place: ".updatingid_card1".
QString keptPath(Marker marker, const DeviceLayout& card)
{
    return markerPath(marker) + card.fileSuffix;
}

/// The markers' folder lies in the Java area, where anyone may write, and anyone may make it before
/// we do. Whoever may rename what is in it could turn root's update marker into a removal's, for
/// one. Only a folder of root's, of the Java runtime's or of the process's real user, that nobody
/// else may write or that keeps others from renaming what is not theirs, holds markers.
bool hasTrustedMarkerDir()
{
    const std::optional<struct stat> status = statusOf(markerDir(), Links::Refuse);
    return status && S_ISDIR(status->st_mode) && uqx::isMarkerFolderOwner(status->st_uid) &&
           ((status->st_mode & (S_IWGRP | S_IWOTH)) == 0 || (status->st_mode & S_ISVTX) != 0);
}

/// The first line of the marker, cut to `maxLength` bytes; nothing when it is missing, empty, or
/// not one that this process could have written. The markers' folder is open to everyone, and
/// anything else in it may have been put there to make root remove or change a suite. What root
/// wrote counts for every reader: the Java runtime, too, must see an update in progress.
std::optional<QByteArray> ownMarkerLine(Marker marker, qsizetype maxLength)
{
    if (!hasTrustedMarkerDir())
        return std::nullopt;
    const std::optional<QByteArray> start = readOwnRecord(markerPath(marker), maxLength);
    if (!start || start->isEmpty())
        return std::nullopt;
    return start->first(start->indexOf('\n') < 0 ? start->size() : start->indexOf('\n'));
}

/// A marker of one identifier holds nothing else: the update's marker, given its name, does not
/// name the suite to be removed.
std::optional<int> readIdMarker(Marker marker)
{
    const QByteArray line = ownMarkerLine(marker, kIdDigits + 1).value_or(QByteArray());
    return line.size() == kIdDigits ? parseId(byteText(line)) : std::nullopt;
}

/// The first boot lends the process another identity, but the markers that it leaves must be ones
/// that the next program trusts.
ScopedIdentity realUser()
{
    return {::getuid(), ::getgid()};
}

/// The holders of the transaction lock in this process.
int& transactionDepth()
{
    static int depth = 0;
    return depth;
}

/// Gives the entry `from` of the markers' folder the name `to` in one step, over whatever someone
/// else put there, and has the rename outlive a power cut.
bool renameMarker(const QString& from, const QString& to)
{
    const std::optional<uqx::Parent> parent = uqx::openParent(from);
    const QByteArray name = QFile::encodeName(QFileInfo(to).fileName());
    if (!parent || !uqx::takeNameIn(parent->dir.get(), parent->name.constData(), name.constData()))
        return false;
    std::ignore = uqx::syncDirectory(parent->dir.get());
    return true;
}

/// The settling of a card's leftover waits for the card, but no other transaction waits for it
/// meanwhile: its marker takes the leftover's place, which keeps the leftover aside for its card
/// until the marker is removed. Each card has one such place; a second leftover for a card
/// that has one kept already keeps the marker from being written, since one of the two would be
/// lost.
bool keepLeftoverAside(Marker marker, const QString& content)
{
    const std::optional<UpdateIds> leftover = readMarkerIds(marker);
    if (!leftover || !concernsCardsAlone(*leftover) ||
        ownMarkerLine(marker, content.size() + 1) == bytesOf(content))
        return true;
    const QString kept = keptPath(marker, *layoutOf(deviceOf(leftover->newId)));
    return !readOwnRecord(kept, 1) && renameMarker(markerPath(marker), kept);
}

/// One of a card that is there comes first, so that a card which never returns holds up no other.
void putBackKeptLeftover(Marker marker)
{
    if (!hasTrustedMarkerDir() || ownMarkerLine(marker, 1))
        return;
    std::optional<QString> chosen;
    for (const DeviceLayout& layout : kDevices) {
        const QString kept = keptPath(marker, layout);
        if (!isCard(layout.device) || !readOwnRecord(kept, 1))
            continue;
        const bool isThere = isDirectory(J2ME_PLIX_GetJavaHome(layout.device));
        if (!chosen || isThere)
            chosen = kept;
        if (isThere)
            break;
    }
    if (chosen)
        std::ignore = renameMarker(*chosen, markerPath(marker));
}

bool writeMarker(Marker marker, const QString& content)
{
    // A marker that a power cut may take away guards nothing, and one that stays behind a
    // transaction that never began would have the next one settle what was never touched.
    const ScopedIdentity identity = realUser();
    if (J2ME_PLIX_EnsureDir(markerDir()) != Status::Ok)
        return false;
    return hasTrustedMarkerDir() && keepLeftoverAside(marker, content) &&
           replaceOwnRecord(markerPath(marker), bytesOf(content));
}

} // namespace

bool writeInstallMarker(int id)
{
    return writeMarker(Marker::Install, idText(id));
}

bool writeUpdateMarker(UpdateIds ids)
{
    return writeMarker(Marker::Update, idText(ids.oldId) + ',' + idText(ids.newId));
}

bool writeRemovalMarker(int id)
{
    return writeMarker(Marker::Removal, idText(id));
}

std::optional<int> readInstallMarker()
{
    return readIdMarker(Marker::Install);
}

std::optional<int> readRemovalMarker()
{
    return readIdMarker(Marker::Removal);
}

std::optional<UpdateIds> readMarkerIds(Marker marker)
{
    if (marker == Marker::Update)
        return readUpdateMarker();
    const std::optional<int> id = readIdMarker(marker);
    return id ? std::optional(UpdateIds{.newId = *id}) : std::nullopt;
}

std::optional<UpdateIds> readUpdateMarker()
{
    const QString line =
        byteText(ownMarkerLine(Marker::Update, kNewIdOffset + kIdDigits).value_or(QByteArray()));
    const auto oldId = parseId(line.left(kIdDigits));
    const auto newId = parseId(line.mid(kNewIdOffset));
    if (!oldId || !newId)
        return std::nullopt;
    return UpdateIds{*oldId, *newId};
}

bool concernsCardsAlone(UpdateIds ids)
{
    return (ids.oldId < 0 || isCard(deviceOf(ids.oldId))) && isCard(deviceOf(ids.newId));
}

bool removeMarker(Marker marker)
{
    const ScopedIdentity identity = realUser();
    if (!removeFile(markerPath(marker)))
        return false;
    putBackKeptLeftover(marker);
    return true;
}

bool writeMoveNote(QByteArrayView note)
{
    const ScopedIdentity identity = realUser();
    return J2ME_PLIX_EnsureDir(markerDir()) == Status::Ok && hasTrustedMarkerDir() &&
           replaceOwnRecord(moveNotePath(), note);
}

std::optional<QByteArray> readMoveNote()
{
    if (!hasTrustedMarkerDir())
        return std::nullopt;
    // One cut short would give back part of a group.
    const std::optional<QByteArray> note = readOwnRecord(moveNotePath(), kMaxMoveNoteBytes + 1);
    return note && !note->isEmpty() && note->size() <= kMaxMoveNoteBytes ? note : std::nullopt;
}

bool removeMoveNote()
{
    const ScopedIdentity identity = realUser();
    return removeFile(moveNotePath());
}

bool callOffRemoval()
{
    // Both markers name one suite in the same way. Every writer of a marker holds the transaction
    // lock, so an install marker that counts is one that this transaction must not take over;
    // whatever else has its name, a directory too, was put there by someone else, and goes.
    // A card's leftover in the install marker's place is kept aside for its card, as for any
    // marker written there.
    const ScopedIdentity identity = realUser();
    const std::optional<int> removed = readRemovalMarker();
    const std::optional<uqx::Parent> removal = uqx::openParent(markerPath(Marker::Removal));
    const QByteArray install = QFile::encodeName(QFileInfo(markerPath(Marker::Install)).fileName());
    if (!removed || !removal || !keepLeftoverAside(Marker::Install, idText(*removed)) ||
        readInstallMarker() || !uqx::removeIn(removal->dir.get(), install.constData()) ||
        ::renameat(removal->dir.get(), removal->name.constData(), removal->dir.get(),
                   install.constData()) != 0)
        return false;
    // Should a power cut undo the rename, the removal is finished instead, as it would have been.
    std::ignore = uqx::syncDirectory(removal->dir.get());
    putBackKeptLeftover(Marker::Removal);
    return true;
}

namespace {

/// Whether the folder is missing or has the sticky bit already.
bool needsNoSweep(const QString& folder)
{
    const std::optional<struct stat> status = statusOf(folder, Links::Refuse);
    return !status || (status->st_mode & S_ISVTX) != 0;
}

/// Gives the folders of the Java area that everyone may write the sticky bit, which those of a
/// phone made before lack: the markers' folder and, on every device, the folders of the records
/// and of the suites, and on the phone each suite's home with its own two. A folder of suites gets
/// the bit after its homes, so one that has it needs no look inside. A card's suite homes are left
/// out, for whoever prepared the card decides how many there are; each is made sticky when a
/// transaction writes in it.
void makeSharedFoldersSticky()
{
    makeStickyIfShared(markerDir());
    for (const DeviceLayout& layout : kDevices) {
        const QString javaHome = J2ME_PLIX_GetJavaHome(layout.device);
        makeStickyIfShared(javaHome + "/JAMInfo");
        for (const SuiteArea area : {SuiteArea::Downloaded, SuiteArea::Factory}) {
            const QString suites = javaHome + '/' + areaName(area);
            if (!uqx::isOnMemoryCard(javaHome) && !needsNoSweep(suites)) {
                const QStringList homes = QDir(suites).entryList({kSuiteDirPrefix + QString("*")},
                                                                 QDir::Dirs | QDir::NoSymLinks);
                for (const QString& home : homes) {
                    const QString suiteHome = suites + '/' + home;
                    for (const QString& folder :
                         {suiteHome, suiteHome + kFilesDir, suiteHome + kRecordStoreDir})
                        makeStickyIfShared(folder);
                }
            }
            makeStickyIfShared(suites);
        }
    }
}

/// The lock of the changes to suites' stored levels and settings, beside the transactions' own.
QString settingsLockPath()
{
    return J2ME_PLIX_GetMidpHome() + "/SuiteSettings";
}

/// Made by another identity, a lock file would not be trusted by the next program, which would
/// replace it with one of its own and so hold a lock of its own beside ours.
uqx::FileLock lockAsRealUser(const QString& path)
{
    const ScopedIdentity identity = realUser();
    return uqx::FileLock(path);
}

} // namespace

TransactionLock::TransactionLock()
    : m_lock(lockAsRealUser(markerDir())), m_isOutermost(++transactionDepth() == 1)
{
    // Beside another program's transaction, which holds both, a second wait would only double the
    // time until this one gives up.
    if (!m_lock.isHeld())
        return;
    const ScopedIdentity identity = realUser();
    m_settings.emplace(settingsLockPath());
    if (!isOutermost())
        return;
    // Every writer of a marker holds this lock, so what the first holder finds staged beside one
    // was left by a writer that was cut off. The shared folders of a phone made before lack the
    // sticky bit; they get it before anything in them is believed.
    makeSharedFoldersSticky();
    // A power cut may also have come between keeping a card's leftover aside and writing the
    // marker in its place.
    for (const Marker marker : {Marker::Install, Marker::Update, Marker::Removal}) {
        uqx::removeStagedCopies(markerPath(marker));
        putBackKeptLeftover(marker);
    }
    uqx::removeStagedCopies(moveNotePath());
}

TransactionLock::~TransactionLock()
{
    --transactionDepth();
}

namespace {

QString undoableRecordsPath()
{
    return markerDir() + "/UndoableRecords";
}

/// Whether another program's update of the suite on its own device asks whether to cancel with
/// its records written, which its undo replaces with the old version's. Only the transaction can
/// tell: what lies on a card, anyone may put there or take away.
bool hasRecordsOfAnUpdate(int suiteId)
{
    const std::optional<UpdateIds> update = readUpdateMarker();
    return update && update->oldId == suiteId && update->newId == suiteId &&
           uqx::isLockedElsewhere(undoableRecordsPath());
}

} // namespace

SettingsLock::SettingsLock(int suiteId)
{
    const ScopedIdentity identity = realUser();
    m_lock.emplace(settingsLockPath());
    // A transaction holds both locks, but for the question whether to cancel: a level or setting
    // stored meanwhile in the records that it may still take back would be lost with them.
    if (isHeld() && hasRecordsOfAnUpdate(suiteId))
        m_lock.reset();
}

UndoableRecords::UndoableRecords() : m_lock(lockAsRealUser(undoableRecordsPath())) {}

bool TransactionLock::regain()
{
    const ScopedIdentity identity = realUser();
    return m_lock.regain() && m_settings && m_settings->regain();
}

TransactionPause::TransactionPause() : m_transactions(markerDir()), m_settings(settingsLockPath())
{}

TransactionPause::~TransactionPause()
{
    std::ignore = resume();
}

bool TransactionPause::resume()
{
    const ScopedIdentity identity = realUser();
    // In the order in which they are taken.
    const bool transactions = m_transactions.resume();
    return m_settings.resume() && transactions;
}

SettingsPause::SettingsPause() : m_pause(settingsLockPath()) {}

SettingsPause::~SettingsPause()
{
    std::ignore = resume();
}

bool SettingsPause::resume()
{
    const ScopedIdentity identity = realUser();
    return m_pause.resume();
}

QString checkForUpdateMarkerPath()
{
    return uqx::phonePath("/tmp/.javacheckupdate.dat");
}

} // namespace plix
