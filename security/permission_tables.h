#pragma once

#include <QString>

#include <optional>
#include <span>
#include <string_view>

// Look-ups in the built-in tables of permissions, function groups and domains.
namespace plix {

/// What a domain allows for the permissions of one function group.
struct GroupRule {
    char mask = 0;
    char defaultLevel = 0;
};

/// The place of a name in J2ME_SEC_Permission::names.
std::optional<int> permissionIndexOf(std::string_view name);

/// The permissions of a function group, 0 to 11.
std::span<const int> membersOf(int group);

/// The first domain type with whose name the text starts.
std::optional<int> domainTypeOf(const QString& name);

/// The rule of a function group in a domain of a known type.
GroupRule ruleForGroup(int domainType, int group);

/// The rule of the group that lists the permission; all NEVER when none does.
GroupRule ruleForPermission(int domainType, int permission);

} // namespace plix
