#include "storage/markers.h"

#include "package/byte_text.h"
#include "package/status.h"
#include "platform/base/beneath.h"
#include "platform/base/phone_path.h"
#include "storage/device_layout.h"
#include "storage/devices.h"
#include "storage/file_io.h"
#include "storage/file_utils.h"
#include "storage/index_file.h"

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

/// Whether the file may be trusted as a marker: a regular file of root's or of the effective user
/// that nobody else may write. The markers' folder is open to everyone, and anything else in it may
/// have been put there to make root remove or change a suite. What root wrote counts for every
/// reader: the Java runtime, too, must see an update in progress.
bool isOwnFile(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
           (status.st_uid == 0 || status.st_uid == ::geteuid()) &&
           (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

/// The first line of the marker, cut to `maxLength` bytes; nothing when it is missing, empty, or
/// not one that this process could have written.
std::optional<QByteArray> ownMarkerLine(Marker marker, qsizetype maxLength)
{
    const uqx::UniqueFd file = openRegularFile(markerPath(marker), Links::Refuse);
    if (!file || !isOwnFile(file.get()))
        return std::nullopt;
    const std::optional<QByteArray> start = readUpTo(file.get(), maxLength);
    if (!start || start->isEmpty())
        return std::nullopt;
    return start->first(start->indexOf('\n') < 0 ? start->size() : start->indexOf('\n'));
}

std::optional<int> readIdMarker(Marker marker)
{
    return parseId(byteText(ownMarkerLine(marker, kIdDigits).value_or(QByteArray())));
}

/// Removes what someone else put at the marker's name: replaceFile() would hand its owner and
/// mode on to the marker, which its reader would then ignore.
bool clearForeignMarker(const QString& path)
{
    const uqx::UniqueFd file = openRegularFile(path, Links::Refuse);
    return (file && isOwnFile(file.get())) || removeFile(path);
}

/// The holders of the transaction lock in this process.
int& transactionDepth()
{
    static int depth = 0;
    return depth;
}

/// A marker's mode, whatever the file-creation mask: its reader ignores one that others may write.
constexpr mode_t kMarkerMode = 0644;

bool closeToOthers(const QString& path)
{
    const uqx::UniqueFd file = openRegularFile(path, Links::Refuse);
    return file && ::fchmod(file.get(), kMarkerMode) == 0;
}

bool writeMarker(Marker marker, const QString& content)
{
    const QString path = markerPath(marker);
    if (J2ME_PLIX_EnsureDir(markerDir()) != Status::Ok || !clearForeignMarker(path))
        return false;
    const Replaced written = replaceFile(path, bytesOf(content));
    if (written == Replaced::Yes && closeToOthers(path))
        return true;
    // A marker that a power cut may take away guards nothing, and one that stays behind a
    // transaction that never began would have the next one settle what was never touched.
    if (written != Replaced::No)
        removeFile(path);
    return false;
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

bool removeMarker(Marker marker)
{
    return removeFile(markerPath(marker));
}

bool callOffRemoval()
{
    // Both markers name one suite in the same way.
    const std::optional<uqx::Parent> removal = uqx::openParent(markerPath(Marker::Removal));
    const QByteArray install = QFile::encodeName(QFileInfo(markerPath(Marker::Install)).fileName());
    if (!removal || ::renameat2(removal->dir.get(), removal->name.constData(), removal->dir.get(),
                                install.constData(), RENAME_NOREPLACE) != 0)
        return false;
    // Should a power cut undo the rename, the removal is finished instead, as it would have been.
    std::ignore = uqx::syncDirectory(removal->dir.get());
    return true;
}

TransactionLock::TransactionLock() : m_lock(markerDir()), m_isOutermost(++transactionDepth() == 1)
{
    // Every writer of a marker holds this lock, so what the first holder finds staged beside one
    // was left by a writer that was cut off.
    if (isOutermost()) {
        for (const Marker marker : {Marker::Install, Marker::Update, Marker::Removal})
            uqx::removeStagedCopies(markerPath(marker));
    }
}

TransactionLock::~TransactionLock()
{
    --transactionDepth();
}

QString checkForUpdateMarkerPath()
{
    return uqx::phonePath("/tmp/.javacheckupdate.dat");
}

} // namespace plix
