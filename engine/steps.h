#pragma once

#include "package/status.h"

#include <functional>
#include <initializer_list>

namespace plix {

/// Runs the steps in order up to the first that fails, and returns that one's status, or Ok.
inline int inOrder(std::initializer_list<std::function<int()>> steps)
{
    for (const auto& step : steps) {
        if (const int status = step(); status != Status::Ok)
            return status;
    }
    return Status::Ok;
}

} // namespace plix
