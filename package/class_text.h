#pragma once

#include <cstdint>
#include <map>
#include <string_view>

namespace plix::classfile {

enum class NameKind { Class, Field, Method, Variable };

/// Numbers for the strings of one constant pool, from 1.
using TextNumbers = std::map<std::string_view, uint16_t>;

/// A string of the constant pool, and the rules for what it may name or describe. Thousands of
/// entries can refer to one long string, so it remembers the checks that it has passed.
class Text {
public:
    Text() = default;

    /// Rejects bytes that are not modified UTF-8.
    explicit Text(std::string_view bytes);

    [[nodiscard]] std::string_view bytes() const { return m_bytes; }
    bool operator==(std::string_view other) const { return m_bytes == other; }

    void checkName(NameKind kind) const;
    void checkFieldSignature(const Text& fieldName) const;

    /// Returns the size of the arguments in words.
    unsigned checkMethodSignature(const Text& methodName) const;

    /// The number that this string shares with its equals, and with no others.
    uint16_t numberIn(TextNumbers& numbers) const;

private:
    std::string_view m_bytes;
    mutable int m_argumentWords = -1; ///< not negative once known as a method signature
    mutable uint16_t m_number = 0;    ///< 0 until asked for
    mutable uint8_t m_nameKinds = 0;  ///< a bit for each NameKind
    mutable bool m_isFieldType = false;
};

} // namespace plix::classfile
