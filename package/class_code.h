#pragma once

#include "package/class_input.h"
#include "package/class_pool.h"

namespace plix::classfile {

/// Checks a method's Code attribute, from its length on, with the attributes inside it.
/// `narrowSizes` selects the layout of versions 45.0 to 45.2, whose three sizes are half as wide.
void checkCode(Input& input, const ConstantPool& pool, unsigned argumentWords, bool narrowSizes);

} // namespace plix::classfile
