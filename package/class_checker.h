#pragma once

#include "package/export.h"

namespace plix::ClassCheck {

inline constexpr int WellFormed = 0;
inline constexpr int OutOfMemory = -1;
inline constexpr int FormatError = -2;
inline constexpr int UnsupportedVersion = -3;
inline constexpr int WrongName = -4;

} // namespace plix::ClassCheck

/// Checks the format of a Java class file of version 45 to 48: structure, constant pool, names,
/// signatures, modifiers and the standard attributes, CLDC's StackMap among them. The bytecode
/// itself is not verified.
///
/// `className` is the name that the class must declare, with "/" between the package parts, or null
/// for any. Returns a plix::ClassCheck code. `message` receives the first error, cut to
/// `messageSize` and always terminated; it is empty for WellFormed and OutOfMemory.
extern "C" PLIX_EXPORT int VerifyFormat(const char* className, const unsigned char* data,
                                        int length, char* message, int messageSize);
