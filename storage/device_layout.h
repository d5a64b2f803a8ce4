#pragma once

#include "platform/am/am_global.h"

#include <QString>

#include <array>
#include <optional>

namespace plix {

/// What sets one storage device apart from the others.
struct DeviceLayout {
    AM_Global::Device device;
    const char* rootVariable;
    const char* defaultRoot;
    const char* homeVariable;
    const char* defaultHome;
    const char* fileSuffix; ///< of its index and its last-identifier file
    int firstId;
    int lastId;

    [[nodiscard]] constexpr bool owns(int id) const { return id >= firstId && id <= lastId; }
};

/// The devices, in the order in which they are searched for a suite.
inline constexpr std::array<DeviceLayout, 4> kDevices{{
    {AM_Global::Phone, "FLASH_MOUNT_PATH", "/diska/", "JAVA_HOME_FLASH", "/diska/.system/java", "",
     500, 19999},
    {AM_Global::Card1, "CARD1_MOUNT_PATH", "/mmc/mmca1/", "JAVA_HOME_CARD1",
     "/mmc/mmca1/.system/java", "_card1", 20000, 59999},
    {AM_Global::Card2, "CARD2_MOUNT_PATH", "/mmc/mmcb1/", "JAVA_HOME_CARD2",
     "/mmc/mmcb1/.system/java", "_card2", 60000, 99999},
    {AM_Global::Preload, "FLASH_MOUNT_PATH", "/diska/", "JAVA_HOME_PRELOAD", "/diska/.preload",
     "_preload", 0, 499},
}};

/// The device's row of kDevices; null for an unknown device.
const DeviceLayout* layoutOf(AM_Global::Device device);

/// The device whose range holds the identifier, else AM_Global::NoDevice.
AM_Global::Device deviceOf(int id);

/// The names of a device's index and last-identifier file in "JAMInfo", before its suffix.
inline constexpr char kIndexName[] = "index";
inline constexpr char kLastIdName[] = "maxsuiteid";

/// Paths below the device's Java home; the empty text for an unknown device.
QString jamInfoDirOf(AM_Global::Device device);
QString indexPathOf(AM_Global::Device device);
QString lastIdPathOf(AM_Global::Device device);

/// How many characters an identifier takes in file names and file contents.
inline constexpr int kIdDigits = 5;

/// The identifier with leading zeros: "00512".
QString idText(int id);

/// The identifier that the whole text stands for, if it is one from 0 to 99999.
std::optional<int> parseId(const QString& text);

/// The two directories of a Java home that hold suites.
enum class SuiteArea { Downloaded, Factory };

/// "DownloadApps" or "SystemApps".
QString areaName(SuiteArea area);

/// What precedes the identifier in the name of a suite's directory.
inline constexpr char kSuiteDirPrefix[] = "MIDlet";

/// A suite's home relative to its Java home: "DownloadApps/MIDlet00512".
QString relativeSuiteHome(int id, SuiteArea area);

/// The same below a given Java home.
QString suiteHomeIn(const QString& javaHome, int id, SuiteArea area);

/// The directories of a suite's home: its JAR with all that describes it, and its record stores.
inline constexpr char kFilesDir[] = "/Files";
inline constexpr char kRecordStoreDir[] = "/rms";

/// Whether the device is a memory card, which anyone may have prepared. A card whose index cannot
/// be read holds no suite that a search over all devices could find, and must not hold up the
/// others.
[[nodiscard]] bool isCard(AM_Global::Device device);

/// Whether `home` names the identifier's own directory, in either area of its device's Java home.
/// Neither the path nor its links are looked at.
[[nodiscard]] bool isOwnHomePath(int id, const QString& home);

/// Whether the Skipvane identifier names a file in the identifier's own "Files", in either area.
[[nodiscard]] bool isOwnSkipvaneId(int id, const QString& skipvaneId);

/// Whether `home` is the identifier's own directory, in either area of its device's Java home, and
/// it and the device's "JAMInfo" are reached from the mount point without a link at any level.
/// Neither need exist. An index may come from a memory card, so ask this before removing, moving
/// or copying what it names.
[[nodiscard]] bool isOwnSuiteHome(int id, const QString& home);

} // namespace plix
