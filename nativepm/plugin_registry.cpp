/*
 * Maps a category and plug-in uuid pair to a path, with the uuids' braced text as group and key of
 * a configuration file. Registration and removal change the user file alone and succeed only once
 * it is flushed. A lookup tries the system file, the user file and then the system default,
 * stopping at the first path that is not empty.
 */
#include "nativepm/plugin_registry.h"

#include "platform/am/am_global.h"
#include "platform/config/uconfig.h"

namespace {

constexpr char kSystemFile[] = "SysPluginRegistry";
constexpr char kUserFile[] = "UserPluginRegistry";

constexpr char kPrefixGroup[] = "SystemPluginPath";
constexpr char kPrefixKey[] = "Default";

constexpr char kDefaultCategory[] = "{6aff7618-c940-48d9-ad3b-3106d9a884c2}";
constexpr char kDefaultPlugin[] = "{1d8518cd-e8f5-4366-99e8-879fd7e41011}";

/// The prefix brings its own closing slash.
QString systemPath(const UConfig& system, const QString& category, const QString& plugin)
{
    // A missing entry stays empty: with the prefix before it, it would pass for a path, and
    // queryPlugins() would stop before the user registry.
    const QString relative = system.readEntry(category, plugin);
    return relative.isEmpty() ? relative : system.readEntry(kPrefixGroup, kPrefixKey) + relative;
}

} // namespace

bool AM_PluginRegMgr::registerPlugins(const QUuid& category, const QUuid& plugin,
                                      const QString& path) const
{
    UConfig user(getConfigFileName(UserRegistry), false);
    return user.writeEntry(category.toString(), plugin.toString(), path) && user.flush();
}

bool AM_PluginRegMgr::unregisterPlugins(const QUuid& category, const QUuid& plugin) const
{
    UConfig user(getConfigFileName(UserRegistry), false);
    const bool removed = plugin.isNull() ? user.clearGroup(category.toString())
                                         : user.removeEntry(category.toString(), plugin.toString());
    return removed && user.flush();
}

bool AM_PluginRegMgr::queryPlugins(const QUuid& category, const QUuid& plugin, QString& path) const
{
    const UConfig system(getConfigFileName(SystemRegistry), true);
    path = systemPath(system, category.toString(), plugin.toString());
    if (path.isEmpty()) {
        const UConfig user(getConfigFileName(UserRegistry), true);
        // Returned as registered: the prefix goes only before system entries, so a user entry has
        // to hold its whole path.
        path = user.readEntry(category.toString(), plugin.toString());
    }
    if (path.isEmpty())
        path = systemPath(system, kDefaultCategory, kDefaultPlugin);
    return !path.isEmpty();
}

QString AM_PluginRegMgr::getConfigFileName(RegistryType type) const
{
    switch (type) {
    case SystemRegistry:
        return AM_Global::getPreloadDir() + '/' + kSystemFile;
    case UserRegistry:
        return AM_Global::getAppWriteAmDir() + '/' + kUserFile;
    }
    return {};
}
