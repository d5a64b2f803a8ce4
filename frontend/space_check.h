#pragma once

#include "package/export.h"

/// Whether the phone or either memory card has room for a suite. A suite that declares its program
/// and data space is taken at its word; any other is estimated from its JAR and data sizes.
///
/// Returns 1 when there is room. Otherwise it tells the user, sets `status` to 901 (no room) or 906
/// (a declared space is negative) and returns 0.
PLIX_EXPORT int _checkSpace(int programSpace, int dataSpace, int jarSize, int dataSize,
                            int& status);
