#pragma once

#include "package/status.h"

#include <cerrno>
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

/// Runs a step that writes to the device. When it fails because the device is full, the user hears
/// that there is not enough room, which they can make, rather than of a failure that they cannot
/// mend.
inline int writingToDevice(const std::function<int()>& step)
{
    errno = 0;
    const int status = step();
    const bool isFull = errno == ENOSPC || errno == EDQUOT;
    return status == Status::IoError && isFull ? Status::InsufficientMemory : status;
}

} // namespace plix
