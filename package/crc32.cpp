#include "package/jar_reader.h"

#include <QtEndian>

#include <array>
#include <cstdint>

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320;
constexpr unsigned kStride = 8;

/// kTables[n][b] is the remainder of the byte b followed by n zero bytes. With them the bytes of a
/// stride are looked up independently of each other.
constexpr auto kTables = [] {
    std::array<std::array<uint32_t, 256>, kStride> tables{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t remainder = byte;
        for (auto& table : tables) {
            for (int bit = 0; bit < 8; ++bit)
                remainder = remainder >> 1 ^ (remainder & 1 ? kPolynomial : 0);
            table[byte] = remainder;
        }
    }
    return tables;
}();

} // namespace

unsigned int JAR_computeCrc32(const unsigned char* data, unsigned int length)
{
    uint32_t crc = ~0U;
    for (; length >= kStride; data += kStride, length -= kStride) {
        const uint64_t bytes = qFromLittleEndian<uint64_t>(data) ^ crc;
        crc = 0;
#pragma GCC unroll 8
        for (unsigned i = 0; i < kStride; ++i)
            crc ^= kTables[kStride - 1 - i][uint8_t(bytes >> 8 * i)];
    }
    for (; length > 0; ++data, --length)
        crc = crc >> 8 ^ kTables[0][uint8_t(crc ^ *data)];
    return ~crc;
}
