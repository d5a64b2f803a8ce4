#include "security/permission_store.h"

#include "package/byte_text.h"
#include "package/status.h"
#include "security/permission_file.h"
#include "security/permission_tables.h"
#include "storage/markers.h"
#include "storage/suite_index.h"
#include "storage/suite_queries.h"

#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <optional>

using namespace plix;

namespace {

using Permission = J2ME_SEC_Permission;

// The columns of DomainPermissions and Permsettings.
constexpr int kMask = 0;
constexpr int kLevel = 1;

/// The message connectors and the rights to receive. They cost nothing, so they may be granted for
/// good even where the domain asks before each message is sent.
constexpr int kFreeMessaging[] = {11, 12, 14, 15, 18, 20};

bool isPermissionIndex(int index)
{
    return index >= 0 && index < Permission::numPermission;
}

/// The domain in the suite's registry; nothing when the suite is not installed.
std::optional<QString> recordedDomainOf(int suiteId)
{
    QString description, vendor, version, domain, signer, jarPath;
    if (J2ME_PLIX_GetJavaProperties(suiteId, description, vendor, version, domain, signer,
                                    jarPath) != Status::Ok)
        return std::nullopt;
    return domain;
}

/// The stored level, or the domain's default when the domain does not allow it.
char validated(int index, char level, const DomainPermissions& rules)
{
    return J2ME_PLIX_IsPermissionAllowed(index, level, rules[index][kMask]) ? level
                                                                            : rules[index][kLevel];
}

/// Whether the file exists inside the directory, once links and ".." are resolved.
bool liesInside(const QString& path, const QString& directory)
{
    return QFileInfo(path).canonicalFilePath().startsWith(QFileInfo(directory).canonicalFilePath() +
                                                          '/');
}

/// Changes the stored levels under the settings lock: another program's move or removal of the
/// suite, or its own change of the levels, comes wholly before or after it.
int changeLevels(int suiteId, const std::function<void(LevelSpan)>& change)
{
    const SettingsLock lock(suiteId);
    if (!lock.isHeld())
        return Status::IoError;
    QString javaHome, skipvaneId;
    if (const int status = J2ME_PLIX_GetSkipvaneSuiteId(suiteId, javaHome, skipvaneId))
        return status;
    // The index of a memory card could name the file of a suite on the phone.
    const QString path = permissionFilePath(javaHome, skipvaneId);
    return liesInside(path, javaHome) ? updatePermissionFile(path, skipvaneId, change)
                                      : Status::IoError;
}

} // namespace

bool J2ME_PLIX_IsPermissionAllowed(int index, char level, char mask)
{
    if (level == Permission::NEVER || level == Permission::DENY ||
        level == Permission::USER_DENIED || (level & mask) != 0)
        return true;
    if (level == Permission::DENY_SESSION)
        return (mask & Permission::SESSION) != 0;
    if (level != Permission::BLANKET_GRANTED)
        return false;
    const bool isFree = std::ranges::count(kFreeMessaging, index) > 0;
    return (mask & Permission::BLANKET) != 0 ||
           (isFree && (mask & (Permission::ONE_SHOT | Permission::SESSION)) != 0);
}

int J2ME_PLIX_GetPermissionArray(int suiteId, char* out)
{
    QString javaHome, skipvaneId;
    if (const int status = J2ME_PLIX_GetSkipvaneSuiteId(suiteId, javaHome, skipvaneId))
        return status;
    std::fill_n(out, Permission::numPermission, Permission::NEVER);

    std::optional<Permission::Levels> stored;
    const int status =
        readPermissionFile(permissionFilePath(javaHome, skipvaneId), skipvaneId, stored);
    DomainPermissions rules;
    if (stored && J2ME_PLIX_GetDomainPermissionsByIntID(suiteId, &rules) == Status::Ok) {
        for (int index = 0; index < Permission::numPermission; ++index)
            out[index] = validated(index, (*stored)[index], rules);
    }
    return status;
}

char J2ME_PLIX_GetPermission(int suiteId, int index)
{
    PermissionArray levels;
    if (!isPermissionIndex(index) || J2ME_PLIX_GetPermissionArray(suiteId, levels) != Status::Ok)
        return static_cast<char>(Permission::USER_DENIED);
    return levels[index];
}

int J2ME_PLIX_SetPermission(int suiteId, int index, char level)
{
    if (!isPermissionIndex(index))
        return Status::IoError;
    return changeLevels(suiteId, [&](LevelSpan levels) {
        DomainPermissions rules;
        if (J2ME_PLIX_GetDomainPermissionsByIntID(suiteId, &rules) != Status::Ok)
            return;
        const bool allowed = J2ME_PLIX_IsPermissionAllowed(index, level, rules[index][kMask]);
        levels[index] = allowed ? level : validated(index, levels[index], rules);
    });
}

int J2ME_PLIX_GetPermsettings(int suiteId, QString domainName, Permsettings& out)
{
    PermissionArray levels;
    if (J2ME_PLIX_GetPermissionArray(suiteId, levels) != Status::Ok)
        return Status::IoError;
    const auto type = domainTypeOf(domainName);
    if (!type)
        return Status::NotFound;

    for (int group = 0; group < Permission::numPermGroup; ++group) {
        const GroupRule rule = ruleForGroup(*type, group);
        const int first = membersOf(group).front();
        const bool isShown = levels[first] != Permission::NEVER &&
                             J2ME_PLIX_IsPermissionAllowed(first, levels[first], rule.mask);
        out[group][kMask] = rule.mask;
        out[group][kLevel] = isShown ? levels[first] : rule.defaultLevel;
    }
    return Status::Ok;
}

int J2ME_PLIX_SetPermsettings(int suiteId, Permsettings& in)
{
    return changeLevels(suiteId, [&in](LevelSpan levels) {
        for (int group = 0; group < Permission::numPermGroup; ++group) {
            for (const int index : membersOf(group))
                levels[index] = in[group][kLevel];
        }
    });
}

int J2ME_PLIX_GetDomainPermissionsByIntID(int suiteId, DomainPermissions* out)
{
    if (!out)
        return Status::Failed;
    const auto domain = recordedDomainOf(suiteId);
    if (!domain)
        return Status::NotFound;
    const auto type = domainTypeOf(*domain);
    if (!type)
        return Status::Failed;

    for (int index = 0; index < Permission::numPermission; ++index) {
        const GroupRule rule = ruleForPermission(*type, index);
        (*out)[index][kMask] = rule.mask;
        (*out)[index][kLevel] = rule.defaultLevel;
    }
    return Status::Ok;
}

int J2ME_PLIX_GetDomainPermissionsByStrID(const char* skipvaneId, DomainPermissions* out)
{
    if (!skipvaneId || !out)
        return Status::NotFound;
    const int suiteId = J2ME_PLIX_GetSuiteIDBySkipvaneID(byteText(skipvaneId));
    const bool found =
        suiteId > 0 && J2ME_PLIX_GetDomainPermissionsByIntID(suiteId, out) == Status::Ok;
    return found ? Status::Ok : Status::Failed;
}

bool J2ME_PLIX_CheckPermissionViewable(int suiteId)
{
    const auto domain = recordedDomainOf(suiteId);
    return domain && (domain->isEmpty() || domain->toLower() == "untrusted");
}
