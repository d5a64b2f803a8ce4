#include "nativepm/mime_registry.h"

#include "platform/am/registry_manager.h"
#include "platform/config/uconfig.h"

#include <QStringList>

#include <utility>

namespace plix {
namespace {

constexpr char kListKey[] = "AppList";
constexpr char kPickedKey[] = "AppID";
constexpr QChar kSeparator = u';';

UConfig openMimeRegistry()
{
    return UConfig(AM_RegistryManager::getConfigFileName(AM_RegistryManager::MimeRegistry), false);
}

void removeFromType(UConfig& registry, const QString& type, const QString& uuid)
{
    QStringList applications = registry.readListEntry(type, kListKey, kSeparator);
    if (applications.removeIf([&](const QString& listed) { return listed.contains(uuid); }) == 0)
        return;
    if (applications.isEmpty()) {
        registry.clearGroup(type);
        return;
    }
    registry.writeEntry(type, kListKey, applications, kSeparator);
    if (registry.readEntry(type, kPickedKey).contains(uuid))
        registry.writeEntry(type, kPickedKey, applications.first());
}

} // namespace

bool addToMimeRegistry(const QUuid& application, const QString& mimeTypes)
{
    if (mimeTypes.isEmpty())
        return true;
    QStringList types = mimeTypes.split(kSeparator, Qt::SkipEmptyParts);
    types.removeDuplicates();

    UConfig registry = openMimeRegistry();
    for (const QString& type : std::as_const(types)) {
        const QStringList others = registry.readListEntry(type, kListKey, kSeparator);
        registry.writeEntry(type, kListKey, others + QStringList{application.toString()},
                            kSeparator);
    }
    return registry.flush();
}

bool removeFromMimeRegistry(const QUuid& application)
{
    UConfig registry = openMimeRegistry();
    for (const QString& type : registry.getGroupsKeyList()) {
        if (!type.isEmpty())
            removeFromType(registry, type, application.toString());
    }
    return registry.flush();
}

} // namespace plix
