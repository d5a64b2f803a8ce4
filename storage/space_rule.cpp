#include "storage/space_rule.h"

#include "storage/space.h"

#include <algorithm>

namespace plix {

namespace {

constexpr int kMaxHeadroom = 102400;

} // namespace

qint64 spaceNeeded(const SuiteSizes& sizes)
{
    if (sizes.declared() > 0)
        return sizes.declared() + kMinHeadroom;
    const qint64 headroom = std::clamp<qint64>(sizes.jarSize, kMinHeadroom, kMaxHeadroom);
    return sizes.jarSize + headroom + sizes.dataSize;
}

bool hasRoomFor(AM_Global::Device device, qint64 bytes)
{
    return bytes >= 0 && bytes <= qint64{J2ME_PLIX_GetFreeSpace(device)};
}

} // namespace plix
