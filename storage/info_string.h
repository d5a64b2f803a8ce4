#pragma once

#include "package/export.h"

#include <QString>

#include <cstdio>

// The strings of a suite's .ap and .ii files. Each is one record: a 32-bit count of UTF-16 code
// units, -1 for the empty string, and then the units, all little-endian.

/// The string's code units in host order and a closing zero. The caller frees them with `delete[]`.
PLIX_EXPORT unsigned short* J2ME_PLIX_ToUnicode(const QString& s);

/// Writes one record at the file's position. Gives 0, or -2 when the write comes out short.
PLIX_EXPORT int J2ME_PLIX_WriteInfoString(const QString& s, FILE* f);
