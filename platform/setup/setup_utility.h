#pragma once

#include "platform/base/export.h"

/// Reads one of the operator's feature switches as 1 or 0, and returns 0. When the phone has no
/// such switch, it returns -1 and leaves `value` alone.
extern "C" UQX_EXPORT int getFlexBit(int number, int* value);

/// The operator's settings. They are read anew at every call.
class UQX_EXPORT SETUP_Utility {
public:
    /// The same as the plain getFlexBit().
    static int getFlexBit(int number, int* value);

    /// How long an over-the-air download may take. Returns 0, or -1 with `timeout` left alone
    /// when the operator has set no limit.
    static int getJavaOTATimeout(int& timeout);
};

namespace uqx {

/// The operator's side: these change the settings. False when they cannot be stored.
UQX_EXPORT bool setFlexBit(int number, bool on);
UQX_EXPORT bool setJavaOtaTimeout(int timeout);

} // namespace uqx
