/*
 * Keeps a group for each MIME type, with a list of application uuids separated by semicolons and
 * one picked uuid. Adding appends to the lists of the given types; removing visits the groups of
 * the whole registry, since the uuid alone does not tell the types. Both report success only if
 * the final flush succeeds.
 */
#include "nativepm/mime_registry.h"

#include "platform/am/registry_manager.h"
#include "platform/base/whole_file.h"
#include "platform/config/uconfig.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace plix {
namespace {

constexpr char kListKey[] = "AppList";
constexpr char kPickedKey[] = "AppID";
constexpr QChar kSeparator = u';';

QString mimeRegistryPath()
{
    return AM_RegistryManager::getConfigFileName(AM_RegistryManager::MimeRegistry);
}

UConfig openMimeRegistry()
{
    return UConfig(mimeRegistryPath(), false);
}

/// The list without the first occurrence of the uuid and one separator next to it, the one before
/// it where there is one; the rest stays as it stands. Null when the uuid is not listed.
QString withoutFirst(const QString& list, const QString& uuid)
{
    const qsizetype at = list.indexOf(uuid);
    if (at < 0)
        return {};
    qsizetype from = at;
    qsizetype to = at + uuid.size();
    // From a;b;c, removing b also takes the separator before it and leaves a;c. Removing a takes
    // the one after it and leaves b;c.
    if (from > 0 && list.at(from - 1) == kSeparator)
        --from;
    else if (to < list.size() && list.at(to) == kSeparator)
        ++to;
    QString rest = list;
    rest.remove(from, to - from);
    // Null is kept for "not listed". An emptied list must therefore not be null, or
    // removeFromType() would leave its group in place.
    return rest.isNull() ? QString("") : rest;
}

void removeFromType(UConfig& registry, const QString& type, const QString& uuid)
{
    const QString applications = withoutFirst(registry.readEntry(type, kListKey), uuid);
    // This test must precede isEmpty(), which is also true for a null string; otherwise types that
    // the application is not listed for would lose their whole group.
    if (applications.isNull())
        return;
    if (applications.isEmpty()) {
        registry.clearGroup(type);
        return;
    }
    registry.writeEntry(type, kListKey, applications);
    // If the removed application was the picked one, the first that remains takes its place: b for
    // b;c.
    if (registry.readEntry(type, kPickedKey).contains(uuid))
        registry.writeEntry(type, kPickedKey, applications.section(kSeparator, 0, 0));
}

} // namespace

bool addToMimeRegistry(const QUuid& application, const QString& mimeTypes)
{
    if (mimeTypes.isEmpty())
        return true;
    QStringList types = mimeTypes.split(kSeparator, Qt::SkipEmptyParts);
    // A type given twice would list the uuid twice, while removal takes out one occurrence per
    // type.
    types.removeDuplicates();

    UConfig registry = openMimeRegistry();
    for (const QString& type : std::as_const(types)) {
        const QString others = registry.readEntry(type, kListKey);
        const QString uuid = application.toString();
        registry.writeEntry(type, kListKey, others.isEmpty() ? uuid : others + kSeparator + uuid);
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

bool isInMimeRegistry(const QUuid& application)
{
    // An unreadable registry counts as holding the application, so a failed read does not pass for
    // a completed removal.
    if (!uqx::loadFile(mimeRegistryPath()))
        return true;
    const UConfig registry(mimeRegistryPath(), true);
    const QStringList types = registry.getGroupsKeyList();
    return std::ranges::any_of(types, [&](const QString& type) {
        // Finding the uuid as a substring is enough: its text has a fixed length and stands in
        // braces, so it cannot match part of another.
        return registry.readEntry(type, kListKey).contains(application.toString());
    });
}

} // namespace plix
