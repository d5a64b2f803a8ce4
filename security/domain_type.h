#pragma once

/// The types of protection domain. Policy files hold these numbers.
namespace plix::DomainType {

inline constexpr int Manufacturer = 0;
inline constexpr int Operator = 1;
inline constexpr int ThirdParty = 2;    ///< with a root from the device policy
inline constexpr int SimThirdParty = 3; ///< with a root from the SIM
inline constexpr int Untrusted = 4;

inline constexpr int Count = 5;

constexpr bool isKnown(int type)
{
    return type >= 0 && type < Count;
}

} // namespace plix::DomainType
