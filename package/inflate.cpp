#include "package/inflate.h"

#include "package/bit_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

using namespace plix;

namespace {

// The format's numbers, from RFC 1951 section 3.2.

enum BlockType : uint32_t { Stored, FixedCodes, DynamicCodes };

constexpr unsigned kMaxCodeLength = 15;
constexpr unsigned kEndOfBlock = 256;
constexpr unsigned kFirstLengthSymbol = 257;
constexpr unsigned kLiteralSymbols = 288;
constexpr unsigned kDistanceSymbols = 32;

constexpr std::array<uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

/// A symbol that stands for a base plus the value of some further bits.
struct Range {
    uint16_t base;
    uint8_t extraBits;
};

constexpr Range kLengths[] = {
    {3, 0},  {4, 0},  {5, 0},  {6, 0},   {7, 0},   {8, 0},   {9, 0},   {10, 0},  {11, 1}, {13, 1},
    {15, 1}, {17, 1}, {19, 2}, {23, 2},  {27, 2},  {31, 2},  {35, 3},  {43, 3},  {51, 3}, {59, 3},
    {67, 4}, {83, 4}, {99, 4}, {115, 4}, {131, 5}, {163, 5}, {195, 5}, {227, 5}, {258, 0}};

constexpr Range kDistances[] = {{1, 0},     {2, 0},     {3, 0},      {4, 0},      {5, 1},
                                {7, 1},     {9, 2},     {13, 2},     {17, 3},     {25, 3},
                                {33, 4},    {49, 4},    {65, 5},     {97, 5},     {129, 6},
                                {193, 6},   {257, 7},   {385, 7},    {513, 8},    {769, 8},
                                {1025, 9},  {1537, 9},  {2049, 10},  {3073, 10},  {4097, 11},
                                {6145, 11}, {8193, 12}, {12289, 12}, {16385, 13}, {24577, 13}};

/// Code-length symbol 16 repeats the previous length; 17 and 18 give runs of zeros.
constexpr unsigned kRepeatPrevious = 16;
constexpr Range kRepeats[] = {{3, 2}, {3, 3}, {11, 7}};

constexpr unsigned kMaxMatchBits = kMaxCodeLength + 5 + kMaxCodeLength + 13;
static_assert(kMaxMatchBits <= BitReader::kRefillBits, "one refill must serve a whole match");

unsigned takeValue(BitReader& input, Range range)
{
    return range.base + input.take(range.extraBits);
}

constexpr auto kReversedBytes = [] {
    std::array<uint8_t, 256> table{};
    for (unsigned byte = 1; byte < table.size(); ++byte)
        table[byte] = uint8_t(table[byte / 2] >> 1 | byte << 7);
    return table;
}();

/// Huffman codes arrive most significant bit first, unlike everything else.
unsigned reversed(unsigned code, unsigned length)
{
    return unsigned(kReversedBytes[code & 0xFF] << 8 | kReversedBytes[code >> 8]) >> (16 - length);
}

/// Decodes one Huffman code with at most two lookups. The first QuickBits bits of input index the
/// first level, which for a longer code links to a second-level table for the remaining bits.
template <unsigned Symbols, unsigned QuickBits>
struct CodeTable {
    // An entry is symbol << kLengthBits | code length, or kLink | index of a second-level table.
    static constexpr unsigned kLengthBits = 4;
    static constexpr uint16_t kLink = 0x8000;
    /// Decodes to a symbol beyond every alphabet.
    static constexpr uint16_t kNoCode = 0x7FF0;

    static constexpr unsigned kQuickSize = 1U << QuickBits;
    // Canonical codes leave no gaps, so every second-level table but the last serves two or more.
    static constexpr unsigned kCapacity =
        kQuickSize + (Symbols + 1) / 2 * (1U << (kMaxCodeLength - QuickBits));
    static_assert(kCapacity <= kLink);

    unsigned decode(BitReader& input) const
    {
        unsigned entry = entries[input.peek() % kQuickSize];
        if (entry & kLink) [[unlikely]]
            entry = entries[entry - kLink + (input.peek() / kQuickSize & (secondLevelSize - 1))];
        input.drop(entry % (1U << kLengthBits));
        return entry >> kLengthBits;
    }

    void reset(unsigned longestCode)
    {
        secondLevelSize = std::max((1U << longestCode) / kQuickSize, 1U);
        used = kQuickSize;
        std::fill_n(entries.begin(), kQuickSize, kNoCode);
    }

    /// Makes every input that starts with these bits decode to the symbol.
    void add(unsigned symbol, unsigned bits, unsigned length)
    {
        const auto entry = uint16_t(symbol << kLengthBits | length);
        if (length <= QuickBits) {
            for (unsigned slot = bits; slot < kQuickSize; slot += 1U << length)
                entries[slot] = entry;
            return;
        }
        uint16_t& link = entries[bits % kQuickSize];
        if (link == kNoCode) {
            link = uint16_t(kLink | used);
            std::fill_n(&entries[used], secondLevelSize, kNoCode);
            used += secondLevelSize;
        }
        const unsigned step = 1U << (length - QuickBits);
        for (unsigned slot = bits / kQuickSize; slot < secondLevelSize; slot += step)
            entries[link - kLink + slot] = entry;
    }

    unsigned secondLevelSize;
    unsigned used;
    std::array<uint16_t, kCapacity> entries;
};

using LiteralTable = CodeTable<kLiteralSymbols, 9>;
using DistanceTable = CodeTable<kDistanceSymbols, 6>;
using CodeLengthTable = CodeTable<kCodeLengthOrder.size(), 6>;

struct BlockTables {
    LiteralTable literals;
    DistanceTable distances;
};

/// Builds the canonical code with these lengths. Fails when there is no code at all or there are
/// more than the lengths leave room for; a code with room to spare is accepted.
template <typename Table>
bool _JAR_makeCodeTable(std::span<const uint8_t> lengths, Table& table)
{
    std::array<unsigned, kMaxCodeLength + 1> counts{};
    for (const uint8_t length : lengths)
        ++counts[length];

    std::array<unsigned, kMaxCodeLength + 1> nextCode{};
    unsigned longest = 0;
    for (unsigned length = 1, code = 0; length <= kMaxCodeLength; ++length, code *= 2) {
        nextCode[length] = code;
        code += counts[length];
        if (code > 1U << length)
            return false;
        if (counts[length] > 0)
            longest = length;
    }
    if (longest == 0)
        return false;

    table.reset(longest);
    for (unsigned symbol = 0; symbol < lengths.size(); ++symbol) {
        if (const unsigned length = lengths[symbol])
            table.add(symbol, reversed(nextCode[length]++, length), length);
    }
    return true;
}

struct FixedTables : BlockTables {
    FixedTables()
    {
        std::array<uint8_t, kLiteralSymbols> lengths;
        lengths.fill(8);
        std::fill(&lengths[144], &lengths[256], 9);
        std::fill(&lengths[256], &lengths[280], 7);
        _JAR_makeCodeTable(lengths, literals);

        lengths.fill(5);
        _JAR_makeCodeTable(std::span(lengths).first(kDistanceSymbols), distances);
    }
};

bool readCodeLengths(BitReader& input, const CodeLengthTable& table, std::span<uint8_t> lengths)
{
    for (size_t filled = 0; filled < lengths.size();) {
        input.refill();
        const unsigned symbol = table.decode(input);
        if (symbol < kRepeatPrevious) {
            lengths[filled++] = uint8_t(symbol);
            continue;
        }
        if (symbol >= kCodeLengthOrder.size() || (symbol == kRepeatPrevious && filled == 0))
            return false;
        const unsigned run = takeValue(input, kRepeats[symbol - kRepeatPrevious]);
        if (run > lengths.size() - filled)
            return false;
        const uint8_t length = symbol == kRepeatPrevious ? lengths[filled - 1] : 0;
        std::fill_n(&lengths[filled], run, length);
        filled += run;
    }
    return true;
}

bool _JAR_decodeDynamicTables(BitReader& input, BlockTables& tables)
{
    const unsigned literalCount = input.read(5) + kFirstLengthSymbol;
    const unsigned distanceCount = input.read(5) + 1;
    const unsigned codeLengthCount = input.read(4) + 4;

    std::array<uint8_t, kCodeLengthOrder.size()> codeLengthLengths{};
    for (const uint8_t symbol : std::span(kCodeLengthOrder).first(codeLengthCount))
        codeLengthLengths[symbol] = uint8_t(input.read(3));

    CodeLengthTable codeLengthTable;
    std::array<uint8_t, kLiteralSymbols + kDistanceSymbols> storage;
    const auto lengths = std::span(storage).first(literalCount + distanceCount);
    return _JAR_makeCodeTable(codeLengthLengths, codeLengthTable) &&
           readCodeLengths(input, codeLengthTable, lengths) &&
           _JAR_makeCodeTable(lengths.first(literalCount), tables.literals) &&
           _JAR_makeCodeTable(lengths.last(distanceCount), tables.distances);
}

/// The caller's buffer and how far it is filled.
struct Output {
    uint8_t* begin;
    uint8_t* next;
    uint8_t* end;

    [[nodiscard]] size_t room() const { return size_t(end - next); }

    /// Appends `length` bytes that start `distance` back and may run on into the copy itself.
    bool repeat(size_t distance, size_t length)
    {
        if (distance > size_t(next - begin) || length > room())
            return false;

        constexpr size_t kWord = sizeof(uint64_t);
        const uint8_t* from = next - distance;
        if (distance >= kWord && room() - length >= kWord) [[likely]] {
            for (size_t i = 0; i < length; i += kWord)
                std::memcpy(next + i, from + i, kWord);
        } else {
            for (size_t i = 0; i < length; ++i)
                next[i] = from[i];
        }
        next += length;
        return true;
    }
};

struct InflateState {
    BitReader input;
    Output output;
};

bool _JAR_inflateStored(InflateState& state)
{
    auto& [input, output] = state;
    input.alignToByte();
    const unsigned length = input.read(16);
    const unsigned complement = input.read(16);
    if (length + complement != 0xFFFF || length > output.room())
        return false;
    input.readBytes(output.next, length);
    output.next += length;
    return true;
}

bool decodeSymbols(InflateState& state, const BlockTables& tables)
{
    // Copies stay in registers; the state itself would be reloaded after each byte written.
    BitReader input = state.input;
    Output output = state.output;
    for (;;) {
        input.refill();
        const unsigned symbol = tables.literals.decode(input);
        if (symbol < kEndOfBlock) {
            if (output.room() == 0)
                return false;
            *output.next++ = uint8_t(symbol);
            continue;
        }
        if (symbol == kEndOfBlock) {
            state = {input, output};
            return true;
        }

        if (symbol - kFirstLengthSymbol >= std::size(kLengths))
            return false;
        const unsigned length = takeValue(input, kLengths[symbol - kFirstLengthSymbol]);
        const unsigned distanceSymbol = tables.distances.decode(input);
        if (distanceSymbol >= std::size(kDistances) ||
            !output.repeat(takeValue(input, kDistances[distanceSymbol]), length))
            return false;
    }
}

bool _JAR_inflateHuffman(InflateState& state, bool fixed)
{
    if (fixed) {
        static const FixedTables tables;
        return decodeSymbols(state, tables);
    }
    BlockTables tables;
    return _JAR_decodeDynamicTables(state.input, tables) && decodeSymbols(state, tables);
}

bool inflateBlock(InflateState& state)
{
    switch (const uint32_t type = state.input.read(2)) {
    case Stored:
        return _JAR_inflateStored(state);
    case FixedCodes:
    case DynamicCodes:
        return _JAR_inflateHuffman(state, type == FixedCodes);
    default:
        return false;
    }
}

} // namespace

int _JAR_inflateData(void* handle, JAR_ReadCallback read, int compressedLength,
                     unsigned char** output, unsigned int outputLength)
{
    InputWindow window(handle, read);
    InflateState state{BitReader(window), {*output, *output, *output + outputLength}};

    // The room in the output bounds the work within a block, so the input's budget need only be
    // looked at between blocks.
    for (bool last = false; !last;) {
        last = state.input.read(1) != 0;
        if (!inflateBlock(state) || state.input.bytesTaken() > compressedLength)
            return 0;
    }
    return state.input.bytesTaken() == compressedLength && state.output.room() == 0;
}
