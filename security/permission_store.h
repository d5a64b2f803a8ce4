#pragma once

#include "package/export.h"
#include "security/permission.h"

#include <QString>

// The current permission levels of installed suites. Each suite keeps them in a scrambled `.ss`
// file beside its JAR, and every read checks them against the suite's protection domain.
//
// Results are those of package/status.h. "The lookup error" is what J2ME_PLIX_GetSkipvaneSuiteId
// answers for a suite that it cannot find.

/// For each permission the mask of allowed levels [0] and the default level [1].
using DomainPermissions = char[J2ME_SEC_Permission::numPermission][2];

/// For each function group the mask of allowed levels [0] and the current level [1].
using Permsettings = char[J2ME_SEC_Permission::numPermGroup][2];

/// Whether `level` may stand for permission `index` under a domain's `mask`. A refusal always may.
extern "C" PLIX_EXPORT bool J2ME_PLIX_IsPermissionAllowed(int index, char level, char mask);

/// Fills `out` with the suite's 50 levels, the domain's default in place of any that the domain
/// does not allow. A damaged file or an unknown domain reads as all NEVER.
/// Returns Ok, IoError when the file cannot be opened, or the lookup error.
PLIX_EXPORT int J2ME_PLIX_GetPermissionArray(int suiteId, char* out);

/// One level of that array; USER_DENIED when it cannot be read or there is no such permission.
PLIX_EXPORT char J2ME_PLIX_GetPermission(int suiteId, int index);

/// Stores one level if the suite's domain allows it; a level that is turned down is no error.
/// Returns Ok, the lookup error, or IoError for an index out of range and for a file that is
/// missing, damaged, unwritable or outside the suite's Java home.
PLIX_EXPORT int J2ME_PLIX_SetPermission(int suiteId, int index, char level);

/// Fills `out` from the suite's levels and the table of the named domain. A group whose first
/// member is NEVER shows the domain's default.
/// Returns Ok, IoError when the levels cannot be read, or NotFound for an unknown domain.
PLIX_EXPORT int J2ME_PLIX_GetPermsettings(int suiteId, QString domainName, Permsettings& out);

/// Gives every permission the level of its group. Results as for J2ME_PLIX_SetPermission.
PLIX_EXPORT int J2ME_PLIX_SetPermsettings(int suiteId, Permsettings& in);

/// Fills `*out` from the table of the suite's domain.
/// Returns Ok, NotFound for an unknown suite, or Failed for a null `out` or an unknown domain.
PLIX_EXPORT int J2ME_PLIX_GetDomainPermissionsByIntID(int suiteId, DomainPermissions* out);

/// The same by the bytes of a Skipvane identifier.
/// Returns Ok, NotFound for a null argument, or Failed.
extern "C" PLIX_EXPORT int J2ME_PLIX_GetDomainPermissionsByStrID(const char* skipvaneId,
                                                                 DomainPermissions* out);

/// Whether the permission window applies: the suite is untrusted or has no recorded domain.
PLIX_EXPORT bool J2ME_PLIX_CheckPermissionViewable(int suiteId);
