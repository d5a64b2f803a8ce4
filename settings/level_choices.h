#pragma once

#include "security/permission.h"

#include <bit>
#include <iterator>
#include <optional>

namespace plix {

/// One of the four answers that the user can give for a function group.
struct LevelChoice {
    const char* settingId; ///< resource id in the permission list
    const char* listId;    ///< resource id in the chooser
    const char* english;
    unsigned char levels;              ///< the mask of the levels that read as this choice
    J2ME_SEC_Permission::Level stored; ///< what choosing it stores
};

inline constexpr LevelChoice kLevelChoices[] = {
    {"TXT_RID_SETTING_B_ALWAYS_ASK", "TXT_RID_LIST_A_ALWAYS_ASK", "Always Ask",
     J2ME_SEC_Permission::ONE_SHOT | J2ME_SEC_Permission::DENY, J2ME_SEC_Permission::ONE_SHOT},
    {"TXT_RID_SETTING_B_ASK_ONCE_PER_APPLICATION", "TXT_RID_LIST_A_ASK_ONCE_PER_APPLICATION",
     "Ask Once Per Application",
     J2ME_SEC_Permission::BLANKET | J2ME_SEC_Permission::SESSION |
         J2ME_SEC_Permission::DENY_SESSION,
     J2ME_SEC_Permission::SESSION},
    {"TXT_RID_SETTING_B_NEVER_ASK", "TXT_RID_LIST_A_NEVER_ASK", "Never Ask",
     J2ME_SEC_Permission::ALLOW | J2ME_SEC_Permission::BLANKET_GRANTED,
     J2ME_SEC_Permission::BLANKET_GRANTED},
    {"TXT_RID_SETTING_B_ACCESS_DENIED", "TXT_RID_LIST_A_ACCESS_DENIED", "Access Denied",
     J2ME_SEC_Permission::USER_DENIED, J2ME_SEC_Permission::USER_DENIED},
};

/// The place in kLevelChoices of the choice that a level reads as; nothing for a value that is no
/// level.
constexpr std::optional<int> choiceOf(char level)
{
    auto bit = static_cast<unsigned char>(level);
    if (level == J2ME_SEC_Permission::NEVER)
        bit = J2ME_SEC_Permission::USER_DENIED;
    for (int i = 0; i < std::ssize(kLevelChoices); ++i) {
        if (std::has_single_bit(bit) && (kLevelChoices[i].levels & bit) != 0)
            return i;
    }
    return std::nullopt;
}

} // namespace plix
