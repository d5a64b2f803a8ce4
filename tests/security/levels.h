#pragma once

#include "security/permission.h"

// Short names for the permission levels. `using enum` would do, but it crashes Clang 14.
namespace plix::test {

inline constexpr auto NEVER = J2ME_SEC_Permission::NEVER;
inline constexpr auto ALLOW = J2ME_SEC_Permission::ALLOW;
inline constexpr auto BLANKET_GRANTED = J2ME_SEC_Permission::BLANKET_GRANTED;
inline constexpr auto BLANKET = J2ME_SEC_Permission::BLANKET;
inline constexpr auto SESSION = J2ME_SEC_Permission::SESSION;
inline constexpr auto ONE_SHOT = J2ME_SEC_Permission::ONE_SHOT;
inline constexpr auto DENY_SESSION = J2ME_SEC_Permission::DENY_SESSION;
inline constexpr auto DENY = J2ME_SEC_Permission::DENY;
inline constexpr auto USER_DENIED = J2ME_SEC_Permission::USER_DENIED;

} // namespace plix::test
