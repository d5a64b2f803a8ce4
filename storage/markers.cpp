#include "storage/markers.h"

#include "package/byte_text.h"
#include "package/status.h"
#include "platform/base/phone_path.h"
#include "storage/device_layout.h"
#include "storage/devices.h"
#include "storage/file_io.h"
#include "storage/file_utils.h"
#include "storage/identity.h"
#include "storage/index_file.h"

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

/// The markers' folder lies in the Java area, where anyone may write, and anyone may make it before
/// we do. Whoever may rename what is in it could turn root's update marker into a removal's, for
/// one. Only a folder of root's, of the Java runtime's or of the process's real user, that nobody
/// else may write or that keeps others from renaming what is not theirs, holds markers.
bool hasTrustedMarkerDir()
{
    const std::optional<struct stat> status = statusOf(markerDir(), Links::Refuse);
    return status && S_ISDIR(status->st_mode) &&
           (status->st_uid == 0 || status->st_uid == kJavaRuntimeUser ||
            status->st_uid == ::getuid()) &&
           ((status->st_mode & (S_IWGRP | S_IWOTH)) == 0 || (status->st_mode & S_ISVTX) != 0);
}

/// Keeps the others who may write the markers' folder from renaming or removing our markers.
void closeMarkerDirToRenames()
{
    const uqx::UniqueFd dir = uqx::openDirectory(markerDir());
    struct stat status {};
    if (dir && ::fstat(dir.get(), &status) == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        ::fchmod(dir.get(), (status.st_mode & 07777) | S_ISVTX);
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

std::optional<int> readIdMarker(Marker marker)
{
    return parseId(byteText(ownMarkerLine(marker, kIdDigits).value_or(QByteArray())));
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

bool writeMarker(Marker marker, const QString& content)
{
    // A marker that a power cut may take away guards nothing, and one that stays behind a
    // transaction that never began would have the next one settle what was never touched.
    const ScopedIdentity identity = realUser();
    if (J2ME_PLIX_EnsureDir(markerDir()) != Status::Ok)
        return false;
    closeMarkerDirToRenames();
    return hasTrustedMarkerDir() && replaceOwnRecord(markerPath(marker), bytesOf(content));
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
    const ScopedIdentity identity = realUser();
    return removeFile(markerPath(marker));
}

namespace {

/// Made by another identity, the lock file would not be trusted by the next program, which would
/// replace it with one of its own and so hold a lock of its own beside ours.
uqx::FileLock lockAsRealUser()
{
    const ScopedIdentity identity = realUser();
    return uqx::FileLock(markerDir());
}

} // namespace

TransactionLock::TransactionLock()
    : m_lock(lockAsRealUser()), m_isOutermost(++transactionDepth() == 1)
{
    if (!isOutermost())
        return;
    const ScopedIdentity identity = realUser();
    closeMarkerDirToRenames();
    // Every writer of a marker holds this lock, so what the first holder finds staged beside one
    // was left by a writer that was cut off.
    for (const Marker marker : {Marker::Install, Marker::Update, Marker::Removal})
        uqx::removeStagedCopies(markerPath(marker));
}

TransactionLock::~TransactionLock()
{
    --transactionDepth();
}

TransactionPause::TransactionPause() : m_pause(markerDir()) {}

TransactionPause::~TransactionPause()
{
    std::ignore = resume();
}

bool TransactionPause::resume()
{
    const ScopedIdentity identity = realUser();
    return m_pause.resume();
}

QString checkForUpdateMarkerPath()
{
    return uqx::phonePath("/tmp/.javacheckupdate.dat");
}

} // namespace plix
