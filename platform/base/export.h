#pragma once

/// Marks a name that a platform library exports; everything else in it is hidden.
#define UQX_EXPORT __attribute__((visibility("default")))
