#include "storage/markers.h"

#include "package/byte_text.h"
#include "package/status.h"
#include "platform/base/phone_path.h"
#include "storage/device_layout.h"
#include "storage/devices.h"
#include "storage/file_io.h"
#include "storage/file_utils.h"
#include "storage/index_file.h"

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

std::optional<int> readIdMarker(Marker marker)
{
    const int id = readIdFile(markerPath(marker));
    return id < 0 ? std::nullopt : std::optional(id);
}

/// The holders of the transaction lock in this process.
int& transactionDepth()
{
    static int depth = 0;
    return depth;
}

bool writeMarker(Marker marker, const QString& content)
{
    return J2ME_PLIX_EnsureDir(markerDir()) == Status::Ok &&
           replaceFile(markerPath(marker), bytesOf(content));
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
    const QString line = byteText(
        readFirstLine(markerPath(Marker::Update), kNewIdOffset + kIdDigits).value_or(QByteArray()));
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

TransactionLock::TransactionLock() : m_lock(markerDir()), m_isOutermost(++transactionDepth() == 1)
{}

TransactionLock::~TransactionLock()
{
    --transactionDepth();
}

QString checkForUpdateMarkerPath()
{
    return uqx::phonePath("/tmp/.javacheckupdate.dat");
}

} // namespace plix
