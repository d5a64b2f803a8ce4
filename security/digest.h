#pragma once

#include "package/export.h"
#include "security/byte_string.h"

#include <memory>

// SHA-1 of bytes that are first XORed with a repeating key; without a key, plain SHA-1. This is
// not an HMAC. Both forms give 0 and the 20 bytes in `out`, or -1 and a null `out`.

PLIX_EXPORT int J2ME_SEC_SHA1(std::unique_ptr<J2ME_SEC_String>& out, const char* data, int len,
                              const char* key, int keyLen);

/// Digests the content of a file, DRM-wrapped or not. The key starts anew every 3072 bytes.
PLIX_EXPORT int J2ME_SEC_SHA1(std::unique_ptr<J2ME_SEC_String>& out, const char* path,
                              const char* key, int keyLen);
