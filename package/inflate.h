#pragma once

#include "package/export.h"

extern "C" {

/// Fills `buffer` with at most `count` bytes from `handle` and returns how many it delivered.
using JAR_ReadCallback = int (*)(char* buffer, int count, void* handle);

/// Inflates one DEFLATE stream (RFC 1951) into the caller's buffer `*output`. Returns 1 when the
/// stream takes exactly `compressedLength` bytes and gives exactly `outputLength`, else 0.
///
/// Input is asked for 256 bytes at a time, so the callback may be asked for more than the stream
/// holds. Where it delivers nothing, bytes of 0xFF stand in.
PLIX_EXPORT int _JAR_inflateData(void* handle, JAR_ReadCallback read, int compressedLength,
                                 unsigned char** output, unsigned int outputLength);
}
