#include "platform/am/app_link.h"

#include "platform/am/registry_manager.h"
#include "platform/config/uconfig.h"

#include <utility>

namespace {

constexpr std::pair<AM_RegistryManager::RegFileType, AM_Global::Device> kDatabases[] = {
    {AM_RegistryManager::PhoneRegistry, AM_Global::Phone},
    {AM_RegistryManager::CardRegistry, AM_Global::Card1},
};

constexpr int kNoJavaSuite = -1;

} // namespace

AM_AppObject::AM_AppObject(const QString& appKey, const QString& name)
    : m_appKey(appKey), m_name(name)
{}

AM_AppLnk::AM_AppLnk(const QString& appKey, const QString& name, const QUuid& uuid,
                     const QString& directory, AM_Global::Device device, const QString& size)
    : AM_AppObject(appKey, name), m_uuid(uuid), m_directory(directory), m_device(device),
      m_size(size)
{}

std::optional<AM_AppLnk> AM_AppLnk::findNative(const QString& appKey)
{
    for (const auto& [type, device] : kDatabases) {
        const UConfig database(AM_RegistryManager::getConfigFileName(type), true);
        const auto entry = [&](const char* key) { return database.readEntry(appKey, key); };
        if (database.readNumEntry(appKey, "JavaId", 0) == kNoJavaSuite) {
            return AM_AppLnk(appKey, entry("Name"), QUuid(entry("AppID")), entry("Directory"),
                             device, entry("Size"));
        }
    }
    return std::nullopt;
}
