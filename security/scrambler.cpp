/*
 * Scrambles and restores byte blocks with two keys, the caller's and the shared internal one, and
 * cuts a suite's own key out of its storage name. Both directions check the input, then size and
 * clear the output, then run the same key passes. Because the output is cleared before the input
 * is read, the two buffers must not overlap. On success they return the length and leave `*outLen`
 * as it was.
 */
#include "security/scrambler.h"

#include "package/byte_text.h"
#include "security/keys.h"

#include <algorithm>
#include <climits>
#include <cstring>

using namespace plix;
using namespace plix::ScramblerResult;

namespace {

std::span<const char> charsOf(const unsigned char* bytes, int length)
{
    return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)};
}

bool isUsableInput(const char* key, int keyLen, const unsigned char* in, int inLen)
{
    // Excluding INT_MAX keeps `inLen + 1` in J2ME_PLIX_Encrypt from overflowing.
    return key && keyLen > 0 && in && inLen > 0 && inLen < INT_MAX;
}

/// Zeroes a caller's buffer that can take `needed` bytes, or tells the caller that size.
int prepareOutput(void* out, int* outLen, int needed)
{
    if (!outLen)
        return BadArgument;
    // A null buffer is accepted when nothing will be written, as when a lone check byte is
    // decrypted.
    if (*outLen < needed || (!out && needed > 0)) {
        *outLen = needed;
        return BufferTooSmall;
    }
    if (out)
        std::memset(out, 0, static_cast<std::size_t>(*outLen));
    return Ok;
}

/// Its own inverse.
std::span<char> scramble(const char* key, int keyLen, std::span<const char> in, unsigned char* out)
{
    const std::span result(reinterpret_cast<char*>(out), in.size());
    std::ranges::copy(in, result.begin());
    applyKey(result, {key, key + keyLen});
    applyKey(result, J2ME_PLIX_ENCRYPT_INTERNAL_KEY);
    return result;
}

} // namespace

int J2ME_PLIX_GenerateKey(const QString& storageName, char* dst, int* len, const char* marker)
{
    const QByteArray name = bytesOf(storageName);
    const char* found = marker && *marker ? std::strstr(name.constData(), marker) : nullptr;
    if (!found || !len)
        return BadArgument;

    const char* key = found + std::strlen(marker);
    // With the marker "apps/", the name "apps/s7" gives the key "s7" and the size 3, closing zero
    // included.
    const int size = static_cast<int>(std::strlen(key)) + 1;
    if (!dst || *len < size) {
        *len = size;
        return BufferTooSmall;
    }
    std::copy_n(key, size, dst);
    return Ok;
}

int J2ME_PLIX_Encrypt(const char* key, int keyLen, const unsigned char* in, int inLen,
                      unsigned char* out, int* outLen)
{
    if (!isUsableInput(key, keyLen, in, inLen))
        return BadArgument;
    if (const int result = prepareOutput(out, outLen, inLen + 1); result != Ok)
        return result;

    const auto scrambled = scramble(key, keyLen, charsOf(in, inLen), out);
    // The check byte covers the scrambled bytes, so it can be tested without a key.
    out[inLen] = static_cast<unsigned char>(checkByteOf(scrambled));
    return inLen + 1;
}

int J2ME_PLIX_Decrypt(const char* key, int keyLen, const unsigned char* in, int inLen,
                      unsigned char* out, int* outLen)
{
    if (!isUsableInput(key, keyLen, in, inLen))
        return BadArgument;
    const int plainLength = inLen - 1;
    if (const int result = prepareOutput(out, outLen, plainLength); result != Ok)
        return result;

    const auto scrambled = charsOf(in, plainLength);
    // Tested before anything is unscrambled, so on damage the output holds only zeros.
    if (checkByteOf(scrambled) != static_cast<char>(in[plainLength]))
        return BadCheckByte;
    scramble(key, keyLen, scrambled, out);
    return plainLength;
}
