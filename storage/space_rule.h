#pragma once

#include "platform/am/am_global.h"

#include <QtGlobal>

namespace plix {

/// The least room that a suite needs beyond its own files.
inline constexpr int kMinHeadroom = 20480;

/// What is known of a suite's size before it is installed, in bytes.
struct SuiteSizes {
    qint64 programSpace = 0; ///< Qon-Program-Space-Requirement
    qint64 dataSpace = 0;    ///< Qon-Data-Space-Requirement
    qint64 jarSize = 0;
    qint64 dataSize = 0; ///< MIDlet-Data-Size

    [[nodiscard]] qint64 declared() const { return programSpace + dataSpace; }
};

/// The declared space plus headroom when that is positive, else the estimate from the JAR's size
/// plus the data size. Refusing a negative declaration is up to the caller.
qint64 spaceNeeded(const SuiteSizes& sizes);

/// Whether the device has that many bytes free. A negative need never fits.
[[nodiscard]] bool hasRoomFor(AM_Global::Device device, qint64 bytes);

} // namespace plix
