/*
 * Checks the input as a class file without and with a class name, and requires an empty message
 * exactly when the class is well formed.
 */
#include "fuzz/require.h"
#include "package/class_checker.h"

#include <array>
#include <cstdint>
#include <cstring>

using namespace plix;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const char* className : {static_cast<const char*>(nullptr), "games/Board"}) {
        std::array<char, 64> message;
        // A message that was never written must not pass for an empty one.
        message.fill('?');
        const int result = VerifyFormat(className, data, int(size), message.data(), message.size());
        require((result == ClassCheck::WellFormed) == (std::strlen(message.data()) == 0));
    }
    return 0;
}
