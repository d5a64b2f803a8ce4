#pragma once

#include "package/class_checker.h"

#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <string_view>

/// The pieces of the class-file checker. The first error they find ends the check as an exception,
/// which VerifyFormat() turns into its result.
namespace plix::classfile {

struct Error {
    int code;
    QByteArray text;
};

/// Throws a format error with a text in the manner of printf().
[[noreturn, gnu::format(printf, 1, 2)]] void reject(const char* format, ...);

/// Reads a class file's big-endian numbers, and rejects one that ends too soon.
class Input {
public:
    explicit Input(std::string_view bytes) : m_bytes(bytes) {}

    [[nodiscard]] size_t position() const { return m_position; }
    [[nodiscard]] bool atEnd() const { return m_position == m_bytes.size(); }

    std::string_view take(size_t count)
    {
        if (count > m_bytes.size() - m_position) [[unlikely]]
            reject("Truncated class file");
        m_position += count;
        return {m_bytes.data() + m_position - count, count};
    }

    uint8_t u1() { return uint8_t(take(1).front()); }
    uint16_t u2() { return qFromBigEndian<uint16_t>(take(2).data()); }
    uint32_t u4() { return qFromBigEndian<uint32_t>(take(4).data()); }

    /// Calls `readItem` as often as the two-byte count in front of a table says.
    void forEach(auto readItem)
    {
        for (unsigned count = u2(); count > 0; --count)
            readItem();
    }

    /// Calls `readBody`, which must take as many bytes as the four-byte length in front of it says.
    void withLength(const char* wrongLength, auto readBody)
    {
        const uint32_t length = u4();
        const size_t start = m_position;
        readBody();
        if (m_position - start != length)
            reject("%s", wrongLength);
    }

    /// An attribute that consists of its length and one table.
    void checkTable(const char* wrongLength, auto checkRow)
    {
        withLength(wrongLength, [&] { forEach(checkRow); });
    }

private:
    std::string_view m_bytes;
    size_t m_position = 0;
};

/// Notes an attribute that may occur only once.
inline void checkOnce(bool& seen, const char* repeated)
{
    if (seen)
        reject("%s", repeated);
    seen = true;
}

} // namespace plix::classfile
