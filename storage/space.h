#pragma once

#include "package/export.h"
#include "platform/am/am_global.h"

#include <QString>

// Sizes are in bytes. A result too large for its type stops at the type's limit.

/// The space needed to install a JAR of the given size: the JAR once more as headroom, but at least
/// 20 KiB and at most 100 KiB of it.
PLIX_EXPORT int J2ME_PLIX_GetNeedSpace(int jarBytes);

/// The space that an unprivileged user may still fill on the device; 0 when it cannot be examined.
PLIX_EXPORT unsigned int J2ME_PLIX_GetFreeSpace(AM_Global::Device device);

/// The space that a descriptor declares, with 20 KiB of headroom, and its two parts. Gives -1 and
/// leaves the outputs alone unless `jadFound` is 1 and there is a path.
PLIX_EXPORT int J2ME_PLIX_GetNeedSpaceInformation(int jadFound, const QString& jadPath,
                                                  int& programSpace, int& dataSpace);
