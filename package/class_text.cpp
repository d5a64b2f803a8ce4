#include "package/class_text.h"

#include "package/class_input.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <string>

namespace plix::classfile {

namespace {

constexpr std::array kKindWords = {"Class", "Field", "Method", "Variable"};
constexpr size_t kMaxQuotedLength = 99;

/// As much of a name or signature as a message shows.
std::string quoted(std::string_view text)
{
    return std::string(text.substr(0, kMaxQuotedLength));
}

/// How many bytes the character that starts with this byte has; 0 when none may start so.
size_t sequenceLength(uint8_t lead)
{
    if (lead < 0x80)
        return lead != 0;
    if (lead < 0xC0 || lead >= 0xF0)
        return 0;
    return lead < 0xE0 ? 2 : 3;
}

bool isModifiedUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const size_t end = i + sequenceLength(uint8_t(text[i]));
        if (end == i || end > text.size())
            return false;
        while (++i < end) {
            if ((text[i] & 0xC0) != 0x80)
                return false;
        }
    }
    return true;
}

char16_t decoded(std::string_view sequence)
{
    unsigned value = sequence[0] & (sequence.size() == 2 ? 0x1F : 0x0F);
    for (const char byte : sequence.substr(1))
        value = value << 6 | (byte & 0x3F);
    return char16_t(value);
}

/// Where in an identifier a character may stand.
enum class Place : uint8_t { Nowhere, AfterFirst, Anywhere };

constexpr auto kAsciiPlaces = [] {
    std::array<Place, 0x80> places{};
    for (size_t c = 'a'; c <= 'z'; ++c)
        places[c] = places[c - 'a' + 'A'] = Place::Anywhere;
    for (size_t c = '0'; c <= '9'; ++c)
        places[c] = Place::AfterFirst;
    places['$'] = places['_'] = Place::Anywhere;
    return places;
}();

/// Java letters may stand anywhere, and the other Java letters-or-digits after the first place.
Place placeOfNonAscii(QChar c)
{
    if (c.unicode() < kAsciiPlaces.size())
        return Place::Nowhere; // an overlong form
    switch (c.category()) {
    case QChar::Number_Letter:
    case QChar::Symbol_Currency:
    case QChar::Punctuation_Connector:
        return Place::Anywhere;
    case QChar::Number_DecimalDigit:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Other_Control:
    case QChar::Other_Format:
        return Place::AfterFirst;
    default:
        return c.isLetter() ? Place::Anywhere : Place::Nowhere;
    }
}

// The scanners take a construct from the front of `text` and return whether there was one.

bool scanChar(std::string_view& text, char c)
{
    if (!text.starts_with(c))
        return false;
    text.remove_prefix(1);
    return true;
}

bool scanIdentifier(std::string_view& text, bool withSlashes)
{
    size_t end = 0;
    while (end < text.size()) {
        const auto lead = uint8_t(text[end]);
        size_t length = 1;
        Place place = Place::Nowhere;
        if (lead >= kAsciiPlaces.size()) {
            length = sequenceLength(lead);
            place = placeOfNonAscii(decoded(text.substr(end, length)));
        } else if (lead != '/') {
            place = kAsciiPlaces[lead];
        } else if (withSlashes && end > 0 && text[end - 1] != '/') {
            place = Place::AfterFirst;
        }
        if (place == Place::Nowhere || (place == Place::AfterFirst && end == 0))
            break;
        end += length;
    }
    text.remove_prefix(end);
    return end > 0;
}

bool scanFieldType(std::string_view& text)
{
    while (scanChar(text, '[')) {
    }
    if (scanChar(text, 'L'))
        return scanIdentifier(text, true) && scanChar(text, ';');
    constexpr std::string_view kPrimitives = "IZBCJSDF";
    return std::ranges::any_of(kPrimitives, [&text](char type) { return scanChar(text, type); });
}

bool isFieldType(std::string_view text)
{
    return scanFieldType(text) && text.empty();
}

bool isName(std::string_view text, NameKind kind)
{
    if (text.starts_with('<'))
        return kind == NameKind::Method && (text == "<init>" || text == "<clinit>");
    if (kind == NameKind::Class && text.starts_with('['))
        return isFieldType(text);
    return scanIdentifier(text, kind == NameKind::Class) && text.empty();
}

/// Negative when the text is no method signature.
int argumentWordsOf(std::string_view text)
{
    if (!scanChar(text, '('))
        return -1;
    int words = 0;
    while (!scanChar(text, ')')) {
        words += text.starts_with('J') || text.starts_with('D') ? 2 : 1;
        if (!scanFieldType(text))
            return -1;
    }
    return text == "V" || isFieldType(text) ? words : -1;
}

[[noreturn]] void rejectSignature(const char* kind, const Text& name, const Text& signature)
{
    reject(R"(%s "%s" has illegal signature "%s")", kind, quoted(name.bytes()).c_str(),
           quoted(signature.bytes()).c_str());
}

} // namespace

Text::Text(std::string_view bytes) : m_bytes(bytes)
{
    if (!isModifiedUtf8(bytes))
        reject("Illegal UTF8 string in constant pool");
}

void Text::checkName(NameKind kind) const
{
    const unsigned bit = 1U << unsigned(kind);
    if (!(m_nameKinds & bit) && !isName(m_bytes, kind))
        reject(R"(Illegal %s name "%s")", kKindWords[size_t(kind)], quoted(m_bytes).c_str());
    m_nameKinds |= bit;
}

void Text::checkFieldSignature(const Text& fieldName) const
{
    if (!m_isFieldType && !isFieldType(m_bytes))
        rejectSignature("Field", fieldName, *this);
    m_isFieldType = true;
}

unsigned Text::checkMethodSignature(const Text& methodName) const
{
    if (m_argumentWords < 0)
        m_argumentWords = argumentWordsOf(m_bytes);
    const bool isInitializer = methodName.m_bytes.starts_with('<');
    if (m_argumentWords < 0 || (isInitializer && !m_bytes.ends_with(")V")))
        rejectSignature("Method", methodName, *this);
    return unsigned(m_argumentWords);
}

uint16_t Text::numberIn(TextNumbers& numbers) const
{
    if (m_number == 0)
        m_number = numbers.try_emplace(m_bytes, numbers.size() + 1).first->second;
    return m_number;
}

} // namespace plix::classfile
