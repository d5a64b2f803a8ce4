#pragma once

#include <cstdlib>

namespace plix::fuzz {

/// Makes the fuzzer keep the input that breaks a promise.
inline void require(bool promise)
{
    if (!promise)
        std::abort();
}

} // namespace plix::fuzz
