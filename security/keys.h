#pragma once

#include <span>
#include <string_view>

// What the scrambler, the disguised permission record and the keyed digest have in common.
namespace plix {

/// `$J2ME_DISGUISE_KEY` as it was when the library was loaded, or a built-in text.
std::string_view disguiseKey();

/// XORs the bytes with the key, repeated from its start. An empty key changes nothing.
void applyKey(std::span<char> bytes, std::string_view key);

/// The byte that closes a scrambled or disguised record.
char checkByteOf(std::span<const char> bytes);

} // namespace plix
