#pragma once

#include "package/export.h"

#include <QString>

// The scrambler of the `.ss` files, which the Java runtime shares. It deters casual editing and
// detects damage; it is not encryption.

namespace plix::ScramblerResult {
inline constexpr int Ok = 0;
inline constexpr int BadCheckByte = -12;
inline constexpr int BadArgument = -13;
inline constexpr int BufferTooSmall = -14; ///< the length argument now holds the size needed
} // namespace plix::ScramblerResult

extern "C" {

/// The key that all suites share: `$J2ME_INTERNAL_KEY` as it was when the library was loaded, or
/// a built-in text.
PLIX_EXPORT extern const char* const J2ME_PLIX_ENCRYPT_INTERNAL_KEY;

/// Copies a suite's own key, with a closing zero, into the `*len` bytes at `dst`. The key is what
/// follows the first `marker` in the byte text `storageName`. A null `dst` asks for the size.
PLIX_EXPORT int J2ME_PLIX_GenerateKey(const QString& storageName, char* dst, int* len,
                                      const char* marker);

/// Scrambles `in` into the `*outLen` bytes at `out` and adds a check byte.
/// Returns the length of the output, or a negative result.
PLIX_EXPORT int J2ME_PLIX_Encrypt(const char* key, int keyLen, const unsigned char* in, int inLen,
                                  unsigned char* out, int* outLen);

/// Undoes J2ME_PLIX_Encrypt. The check byte reveals damage, but not a wrong key.
PLIX_EXPORT int J2ME_PLIX_Decrypt(const char* key, int keyLen, const unsigned char* in, int inLen,
                                  unsigned char* out, int* outLen);
}
