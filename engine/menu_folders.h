#pragma once

/// The main-menu folders that new applications go to.
namespace plix::MenuFolder {

inline constexpr char kJava[] = "67dc1191-2928-4938-abce-1a73cb5ce490";
inline constexpr char kNative[] = "2a58c0d6-05c6-45aa-8938-63059d41a4e9";

/// Stands for the operator's folder while AM_Global::TRVNFlexBitEnable() is on. Not a uuid.
inline constexpr char kOperatorGroup[] = "TRVNFlexBitGroup";

} // namespace plix::MenuFolder
