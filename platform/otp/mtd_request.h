#pragma once

#include "platform/base/export.h"

namespace uqx {

/// `ioctl` for the flash device that holds the one-time-programmable areas.
///
/// When `fd` is a regular file, OTPSELECT, OTPGETREGIONCOUNT and OTPGETREGIONINFO are answered as
/// for a chip whose factory area is that file, in locked blocks, and whose user area is empty.
/// Returns 0, or -1 with `errno` set.
UQX_EXPORT int mtdRequest(int fd, unsigned long request, void* argument);

} // namespace uqx
