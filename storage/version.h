#pragma once

#include "package/export.h"

#include <QString>

/// Compares two dotted versions number by number: 1 when `a` is the higher, -1 when `b` is, else 0.
/// A part that is no number counts as 0; with all shared parts equal, the longer version wins.
PLIX_EXPORT int J2ME_PLIX_CompareVersion(const QString& a, const QString& b);
