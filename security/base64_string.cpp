#include "security/base64_string.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

constexpr int kQuantumBytes = 3;
constexpr int kQuantumCharacters = 4;
constexpr char kPadding = '=';

// A quantum is 24 bits, the first byte and the first character at their high end.

constexpr int shiftOfByte(int index)
{
    return 8 * (kQuantumBytes - 1 - index);
}

constexpr int shiftOfCharacter(int index)
{
    return 6 * (kQuantumCharacters - 1 - index);
}

} // namespace

constexpr J2ME_SEC_Base64String::DecodeTable J2ME_SEC_Base64String::initDecode()
{
    DecodeTable table{};
    table.fill(-1);
    for (int value = 0; _base64_alphabet[value] != '\0'; ++value)
        table[static_cast<unsigned char>(_base64_alphabet[value])] = value;
    return table;
}

constinit const J2ME_SEC_Base64String::DecodeTable J2ME_SEC_Base64String::decodeTable =
    initDecode();

J2ME_SEC_Base64String::J2ME_SEC_Base64String(const char* bytes, int len, int mode)
    : J2ME_SEC_String(bytes, len), mode(mode == CIPHER ? CIPHER : PLAIN)
{}

J2ME_SEC_Base64String::J2ME_SEC_Base64String(const J2ME_SEC_String& bytes, int mode)
    : J2ME_SEC_Base64String(bytes.data.get(), bytes.length, mode)
{}

int J2ME_SEC_Base64String::translate()
{
    if (length == 0)
        return NoData;
    if (mode == PLAIN)
        return encode();
    return mode == CIPHER ? decode() : BadMode;
}

int J2ME_SEC_Base64String::encode()
{
    const int quanta = (length - 1) / kQuantumBytes + 1;
    J2ME_SEC_String encoded;
    if (quanta > INT_MAX / kQuantumCharacters || encoded.resize(quanta * kQuantumCharacters) != 0)
        return NoMemory;

    for (int quantum = 0; quantum < quanta; ++quantum) {
        const int start = quantum * kQuantumBytes;
        encodeQuantum(&data[start], std::min(kQuantumBytes, length - start),
                      encoded[quantum * kQuantumCharacters]);
    }
    return become(CIPHER, std::move(encoded.data), encoded.length);
}

int J2ME_SEC_Base64String::decode()
{
    if (length % kQuantumCharacters != 0)
        return BadLength;
    J2ME_SEC_String decoded;
    if (decoded.resize(length / kQuantumCharacters * kQuantumBytes) != 0)
        return NoMemory;

    int size = 0;
    for (int start = 0; start < length; start += kQuantumCharacters) {
        const char* in = &data[start];
        const int written = decodeQuantum(in[0], in[1], in[2], in[3], decoded[size]);
        if (written == 0)
            return BadCharacter;
        size += written;
    }
    return become(PLAIN, std::move(decoded.data), size);
}

int J2ME_SEC_Base64String::become(int newMode, std::unique_ptr<char[]> bytes, int size)
{
    mode = newMode;
    data = std::move(bytes);
    length = size;
    return Ok;
}

void J2ME_SEC_Base64String::encodeQuantum(const char* in, int n, char* out)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < n; ++i)
        bits |= std::uint32_t{static_cast<unsigned char>(in[i])} << shiftOfByte(i);
    for (int i = 0; i < kQuantumCharacters; ++i)
        out[i] = i <= n ? _base64_alphabet[bits >> shiftOfCharacter(i) & 0x3F] : kPadding;
}

int J2ME_SEC_Base64String::decodeQuantum(char first, char second, char third, char fourth,
                                         char* out)
{
    const char in[] = {first, second, third, fourth};
    const int byteCount = fourth != kPadding ? 3 : third != kPadding ? 2 : 1;

    std::uint32_t bits = 0;
    for (int i = 0; i <= byteCount; ++i) {
        const auto character = static_cast<unsigned char>(in[i]);
        if (character >= decodeTable.size() || decodeTable[character] < 0)
            return 0;
        bits |= static_cast<std::uint32_t>(decodeTable[character]) << shiftOfCharacter(i);
    }
    for (int i = 0; i < byteCount; ++i)
        out[i] = static_cast<char>(bits >> shiftOfByte(i));
    return byteCount;
}
