#pragma once

/// The main-menu folders that new applications go to.
namespace plix::MenuFolder {

inline constexpr char kJava[] = "67dc1191-2928-4938-abce-1a73cb5ce490";
inline constexpr char kNative[] = "2a58c0d6-05c6-45aa-8938-63059d41a4e9";

/// Stands for the operator's folder while AM_Global::TRVNFlexBitEnable() is on. Not a uuid.
inline constexpr char kOperatorGroup[] = "TRVNFlexBitGroup";
/// The folder that it stands for.
inline constexpr char kOperator[] = "b3e5a1c4-7d20-4f6b-9a58-0c1e6d94f273";

} // namespace plix::MenuFolder
