#pragma once

#include <concepts>
#include <limits>
#include <utility>

namespace plix {

/// The value, or the nearest one that `Narrow` can hold.
template <std::integral Narrow, std::integral Wide>
constexpr Narrow saturated(Wide value)
{
    using Limits = std::numeric_limits<Narrow>;
    if (std::cmp_greater(value, Limits::max()))
        return Limits::max();
    return std::cmp_less(value, Limits::min()) ? Limits::min() : static_cast<Narrow>(value);
}

} // namespace plix
