/*
 * Maps suite identifiers to storage devices and builds the paths that go with them. kDevices is
 * the common source: layoutOf() finds a device's row, deviceOf() finds the row that owns an
 * identifier, and the JAMInfo paths are empty for a device without a row. The checks at the end
 * work the other way round and compare a given path with those built for the identifier.
 */
#include "storage/device_layout.h"

#include "package/byte_text.h"
#include "storage/devices.h"
#include "storage/file_io.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cerrno>

namespace plix {

namespace {

QString jamInfoFileOf(AM_Global::Device device, const char* name)
{
    const DeviceLayout* layout = layoutOf(device);
    return layout ? jamInfoDirOf(device) + '/' + name + layout->fileSuffix : QString();
}

// Only repeated slashes are overlooked: resolving ".." by the text alone would hide a link.
bool isSamePath(const QString& a, const QString& b)
{
    // "/a//b/" equals "/a/b". Splitting drops the leading slash, so it is compared separately;
    // otherwise "a/b" would equal "/a/b".
    return a.startsWith('/') == b.startsWith('/') &&
           a.split('/', Qt::SkipEmptyParts) == b.split('/', Qt::SkipEmptyParts);
}

/// Whether the directory is there, and reached from its device's mount point without a link, or
/// certainly not there.
bool isRealOrMissingDirectory(const QString& path)
{
    // One look: another user may make the directory between two.
    const std::optional<struct stat> status = statusOf(path, Links::Refuse);
    // A missing directory passes, but any other failed look, such as one for lack of access
    // rights, does not.
    return status ? S_ISDIR(status->st_mode) : errno == ENOENT;
}

} // namespace

const DeviceLayout* layoutOf(AM_Global::Device device)
{
    const auto row = std::ranges::find(kDevices, device, &DeviceLayout::device);
    return row == kDevices.end() ? nullptr : &*row;
}

AM_Global::Device deviceOf(int id)
{
    for (const DeviceLayout& layout : kDevices) {
        if (layout.owns(id))
            return layout.device;
    }
    return AM_Global::NoDevice;
}

QString jamInfoDirOf(AM_Global::Device device)
{
    return layoutOf(device) ? J2ME_PLIX_GetJavaHome(device) + "/JAMInfo" : QString();
}

QString indexPathOf(AM_Global::Device device)
{
    return jamInfoFileOf(device, kIndexName);
}

QString lastIdPathOf(AM_Global::Device device)
{
    return jamInfoFileOf(device, kLastIdName);
}

QString idText(int id)
{
    return QString::asprintf("%0*d", kIdDigits, id);
}

std::optional<int> parseId(const QString& text)
{
    const std::optional<int> id = parseInt(text);
    // A number that parses but belongs to no device is refused too.
    return id && deviceOf(*id) != AM_Global::NoDevice ? id : std::nullopt;
}

QString areaName(SuiteArea area)
{
    return area == SuiteArea::Factory ? "SystemApps" : "DownloadApps";
}

QString relativeSuiteHome(int id, SuiteArea area)
{
    return areaName(area) + '/' + kSuiteDirPrefix + idText(id);
}

QString suiteHomeIn(const QString& javaHome, int id, SuiteArea area)
{
    return javaHome + '/' + relativeSuiteHome(id, area);
}

bool isCard(AM_Global::Device device)
{
    return device == AM_Global::Card1 || device == AM_Global::Card2;
}

bool isOwnHomePath(int id, const QString& home)
{
    const QString javaHome = J2ME_PLIX_GetJavaHome(deviceOf(id));
    // With an empty Java home, the candidates would begin at the root, as in "/DownloadApps/", so
    // that case is refused first.
    return !javaHome.isEmpty() &&
           std::ranges::any_of(
               std::array{SuiteArea::Downloaded, SuiteArea::Factory},
               [&](SuiteArea area) { return isSamePath(home, suiteHomeIn(javaHome, id, area)); });
}

bool isOwnSkipvaneId(int id, const QString& skipvaneId)
{
    return std::ranges::any_of(
        std::array{SuiteArea::Downloaded, SuiteArea::Factory}, [&](SuiteArea area) {
            const QString files = relativeSuiteHome(id, area) + kFilesDir + '/';
            // sliced() must not start past the end. A text shorter than the prefix gives an empty
            // name here and then fails startsWith().
            const QStringView name =
                QStringView(skipvaneId).sliced(std::min(files.size(), skipvaneId.size()));
            // A JAR named ".jar" leaves the name empty: its records are ".ap" and the like.
            return skipvaneId.startsWith(files) && !name.contains('/') && name != u"." &&
                   name != u"..";
        });
}

bool isOwnSuiteHome(int id, const QString& home)
{
    // The comparison of the text comes first, so the file system is consulted only for a path that
    // matches.
    return isOwnHomePath(id, home) && isRealOrMissingDirectory(jamInfoDirOf(deviceOf(id))) &&
           isRealOrMissingDirectory(home);
}

} // namespace plix
