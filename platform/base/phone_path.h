#pragma once

#include "platform/base/export.h"

#include <QString>

namespace uqx {

/// Where an absolute path of the phone lies on this machine: the path itself, or the same path
/// below `$UQX_ROOT` when that is set. Every absolute path spelled out in the code goes through
/// here; paths that come from callers or from the environment do not.
UQX_EXPORT QString phonePath(const QString& absolutePath);

/// The value of an environment variable as text, read anew at every call and taken as UTF-8
/// whatever the locale. An unset variable gives the empty text.
UQX_EXPORT QString environmentText(const char* name);

} // namespace uqx
