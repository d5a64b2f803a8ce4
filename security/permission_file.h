#pragma once

#include "security/permission.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

/// The `.ss` file: a suite's permission levels, scrambled with a key that derives from its
/// Skipvane identifier. Identifiers are byte texts; results are those of package/status.h.
namespace plix {

using LevelSpan = std::span<char, J2ME_SEC_Permission::numPermission>;
using ConstLevelSpan = std::span<const char, J2ME_SEC_Permission::numPermission>;

/// The file of the suite with that identifier below a Java home.
QString permissionFilePath(const QString& javaHome, const QString& skipvaneId);

/// Writes a suite's first state in one step, in place of any earlier file. `pushDefault` is the
/// starting level of the push registry, which stays on record when the levels change.
/// Returns Ok or IoError.
[[nodiscard]] int writePermissionFile(const QString& path, const QString& skipvaneId,
                                      char pushDefault, ConstLevelSpan levels,
                                      std::int32_t reserved);

/// Makes a file that was copied from a suite's old place readable under its new identifier. A
/// missing or damaged file holds nothing to keep: it is left as it is, and the result is Ok.
/// IoError, with the file unchanged, when it cannot be read or rewritten.
[[nodiscard]] int rekeyPermissionFile(const QString& path, const QString& oldSkipvaneId,
                                      const QString& newSkipvaneId);

/// Reads the levels as they are stored; a damaged file gives none, and Ok.
/// IoError when the file cannot be read or the identifier yields no key.
[[nodiscard]] int readPermissionFile(const QString& path, const QString& skipvaneId,
                                     std::optional<J2ME_SEC_Permission::Levels>& levels);

/// Lets `change` edit the stored levels and writes them back in place.
/// IoError, with the file unchanged, when it is missing, damaged or unwritable.
[[nodiscard]] int updatePermissionFile(const QString& path, const QString& skipvaneId,
                                       const std::function<void(LevelSpan)>& change);

} // namespace plix
