#include "nativepm/app_registry.h"

#include "javapm/app_registration.h"
#include "platform/am/registry_manager.h"
#include "platform/config/uconfig.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace plix {
namespace {

constexpr char kDirectoryKey[] = "Directory";
constexpr char kJavaIdKey[] = "JavaId";
constexpr char kNoJavaSuite[] = "-1";
constexpr int kBytesPerKilobyte = 1024;

/// Values that only a native install of ours writes into an application's group; the phone's own
/// applications and the Java suites lack at least one of them.
constexpr std::pair<const char*, const char*> kOwnMarks[] = {
    {"Attribute", "4"},
    {"Eraseable", "1"},
    {kJavaIdKey, kNoJavaSuite},
    {"Type", "2"},
};

UConfig openAppRegistry(AM_Global::Device device)
{
    const auto type = device == AM_Global::Phone ? AM_RegistryManager::PhoneRegistry
                                                 : AM_RegistryManager::CardRegistry;
    return UConfig(AM_RegistryManager::getConfigFileName(type), false);
}

} // namespace

bool addToAppRegistry(AM_Global::Device device, const NativeApp& app)
{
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

bool removeFromAppRegistry(AM_Global::Device device, const QUuid& uuid)
{
    UConfig registry = openAppRegistry(device);
    registry.clearGroup(appKeyOf(uuid));
    return registry.flush();
}

QStringList registeredDirectories(AM_Global::Device device)
{
    const UConfig registry = openAppRegistry(device);
    QStringList directories;
    for (const QString& appKey : registry.getGroupsKeyList())
        directories.append(registry.readEntry(appKey, kDirectoryKey));
    return directories;
}

QList<AM_AppLnk> registeredApps(AM_Global::Device device)
{
    const UConfig registry = openAppRegistry(device);
    QList<AM_AppLnk> apps;
    for (const QString& appKey : registry.getGroupsKeyList()) {
        const auto entry = [&](const char* key) { return registry.readEntry(appKey, key); };
        const bool isOurs =
            appKeyOf(QUuid(entry("AppID"))) == appKey &&
            std::all_of(std::begin(kOwnMarks), std::end(kOwnMarks),
                        [&](const auto& mark) { return entry(mark.first) == mark.second; });
        if (isOurs) {
            apps.append({appKey, entry("Name"), QUuid(entry("AppID")), entry(kDirectoryKey), device,
                         entry("Size")});
        }
    }
    return apps;
}

} // namespace plix
