#pragma once

#include "platform/base/export.h"

#include <QStringList>

/// The bytes that NAPI_ListAllProfile() gives each name.
inline constexpr int NAPI_PROFILE_NAME_SIZE = 64;

/// Lists the data-connection profiles. With null `names` it sets `count` to their number.
/// Otherwise `names` has room for `count` slots; each receives a zero-terminated UTF-8 name, cut
/// short if it does not fit, and `count` becomes the number of slots filled.
/// Returns 0, or -1 without a `count` or with a negative one.
extern "C" UQX_EXPORT int NAPI_ListAllProfile(char* names, int* count);

namespace uqx {

/// Replaces the phone's profiles. False when they cannot be stored.
UQX_EXPORT bool setNetworkProfiles(const QStringList& names);

} // namespace uqx
