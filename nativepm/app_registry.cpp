/*
 * Writes and queries the application manager's registry files, in which a group named by an app
 * key holds one application's settings as text. addToAppRegistry() fills such a group and flushes
 * it; the queries open the file read-only and go through the group names or the Directory values.
 * Two of them first test that the file loads, because a bare list of groups carries no sign of a
 * failed read.
 */
#include "nativepm/app_registry.h"

#include "javapm/app_registration.h"
#include "platform/am/registry_manager.h"
#include "platform/base/whole_file.h"
#include "platform/config/uconfig.h"

#include <algorithm>
#include <utility>

namespace plix {
namespace {

constexpr char kDirectoryKey[] = "Directory";
constexpr char kJavaIdKey[] = "JavaId";
constexpr char kNoJavaSuite[] = "-1";
constexpr int kBytesPerKilobyte = 1024;

QString appRegistryPath(AM_Global::Device device)
{
    // Any device other than Phone takes the card's file, so Card1 ends up at CardRegistry.
    const auto type = device == AM_Global::Phone ? AM_RegistryManager::PhoneRegistry
                                                 : AM_RegistryManager::CardRegistry;
    return AM_RegistryManager::getConfigFileName(type);
}

enum class Access { Write, Read };

/// A reader takes no lock, and so never waits for a writer.
UConfig openAppRegistry(AM_Global::Device device, Access access = Access::Write)
{
    return UConfig(appRegistryPath(device), access == Access::Read);
}

} // namespace

bool addToAppRegistry(AM_Global::Device device, const NativeApp& app)
{
    // AppID holds the uuid's text, while the group's name comes from appKeyOf(). The literal
    // values are the same for each application added here.
    const std::pair<const char*, QString> entries[] = {
        {"AniIcon", ""},
        {"AppID", app.uuid.toString()},
        {"Args", ""},
        {"Attribute", "4"},
        {"BigIcon", app.entry.bigIcon},
        {"Daemon", "0"},
        {kDirectoryKey, app.directory},
        {"Eraseable", "1"},
        {"Exec", app.entry.exec},
        {"FixedAllPosition", "0"},
        {"FixedPosition", "0"},
        {"GroupID", "uqx"},
        {"Icon", app.entry.icon},
        {"InstalledDate", app.installDate},
        {kJavaIdKey, kNoJavaSuite},
        {"MassStorageStatus", "0"},
        {"Name", app.entry.name},
        {"OsVersion", app.entry.osVersion},
        {"QpkgFile", app.packageFile},
        {"Size", sizeText(app.sizeInBytes, kBytesPerKilobyte)},
        {"Type", "2"},
        {"UserID", "uqx"},
        {"Visible", "1"},
    };
    UConfig registry = openAppRegistry(device);
    const QString appKey = appKeyOf(app.uuid);
    for (const auto& [key, value] : entries)
        registry.writeEntry(appKey, key, value);
    return registry.flush();
}

bool isInAppRegistry(AM_Global::Device device, const QString& appKey)
{
    // The load has to come first: when it fails, the group list is not consulted.
    return !uqx::loadFile(appRegistryPath(device)) ||
           openAppRegistry(device, Access::Read).getGroupsKeyList().contains(appKey);
}

bool isDirectoryOfAnother(AM_Global::Device device, const QString& directory, const QString& appKey)
{
    if (!uqx::loadFile(appRegistryPath(device)))
        return true;
    const UConfig registry = openAppRegistry(device, Access::Read);
    const QStringList appKeys = registry.getGroupsKeyList();
    // The application's own claim does not count. If a1 and b2 both name the directory game,
    // asking for b2 gives true; if b2 alone names it, false.
    return std::ranges::any_of(appKeys, [&](const QString& other) {
        return other != appKey && registry.readEntry(other, kDirectoryKey) == directory;
    });
}

QStringList registeredDirectories(AM_Global::Device device)
{
    const UConfig registry = openAppRegistry(device, Access::Read);
    QStringList directories;
    // A directory claimed by two groups appears twice.
    for (const QString& appKey : registry.getGroupsKeyList())
        directories.append(registry.readEntry(appKey, kDirectoryKey));
    return directories;
}

} // namespace plix
