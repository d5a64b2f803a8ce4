#pragma once

/// Marks a name that libplix exports; everything else in it is hidden.
#define PLIX_EXPORT __attribute__((visibility("default")))
