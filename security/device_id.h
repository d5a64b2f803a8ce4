#pragma once

#include "package/export.h"

// The handset's unique identifier, which the factory wrote into the one-time-programmable (OTP)
// area of the flash chip. The open device is process-wide state without a lock. Every function
// answers 0 or -1.

namespace plix {
inline constexpr int kDeviceIdSize = 8;
inline constexpr int kDeviceIdRegion = 0;
} // namespace plix

extern "C" {

/// Opens the flash device, unless that is done, and checks that its OTP blocks cover every region.
PLIX_EXPORT int qon_otp_init();
/// Closes the device; fails only when closing does.
PLIX_EXPORT int qon_otp_deinit();
/// Reads a whole region. `*err`, if given, becomes 0 or an `errno` value: EINVAL for an unknown
/// region, EIO for a short read.
PLIX_EXPORT int qon_otp_read(unsigned char* buf, int region, int* err);

/// Like qon_otp_init(), but a failure leaves the device closed.
PLIX_EXPORT int qon_security_init();
PLIX_EXPORT int qon_security_deinit();
/// Reads the kDeviceIdSize bytes of the identifier. Neither pointer may be null.
PLIX_EXPORT int qon_security_getuniqueid(unsigned char* id, int* err);
}
