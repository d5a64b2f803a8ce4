#include "package/class_input.h"

#include <array>
#include <cstdarg>
#include <cstdio>

namespace plix::classfile {

void reject(const char* format, ...)
{
    std::array<char, 256> text; // the longest quotes a name and a signature, 99 bytes of each
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    throw Error{ClassCheck::FormatError, text.data()};
}

} // namespace plix::classfile
