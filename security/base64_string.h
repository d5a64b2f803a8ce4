#pragma once

#include "package/export.h"
#include "security/byte_string.h"

#include <array>

/// Bytes that know whether they are raw or Base64 text (RFC 4648, padded, on one line).
class PLIX_EXPORT J2ME_SEC_Base64String : public J2ME_SEC_String {
public:
    enum Mode {
        PLAIN = 0,  ///< raw bytes
        CIPHER = 1, ///< Base64 text
    };

    enum Result {
        Ok = 0,
        BadLength = 1, ///< not a multiple of four
        BadCharacter = 2,
        NoMemory = 3,
        BadMode = 4,
        NoData = 5,
    };

    static constexpr char _base64_alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    J2ME_SEC_Base64String() = default;
    /// Any mode but CIPHER counts as PLAIN.
    J2ME_SEC_Base64String(const char* bytes, int len, int mode);
    J2ME_SEC_Base64String(const J2ME_SEC_String& bytes, int mode);

    /// Converts to the other mode. A failure leaves the string as it was.
    int translate();

    int mode = PLAIN;

private:
    using DecodeTable = std::array<int, 128>;

    /// The six bits for which a character stands, or -1.
    static const DecodeTable decodeTable;
    static constexpr DecodeTable initDecode();

    int encode();
    int decode();
    int become(int newMode, std::unique_ptr<char[]> bytes, int size);

    /// Writes four characters for `n` bytes, 1 to 3.
    static void encodeQuantum(const char* in, int n, char* out);
    /// Returns how many bytes it wrote, 1 to 3, or 0 for characters that are not Base64.
    static int decodeQuantum(char first, char second, char third, char fourth, char* out);
};
