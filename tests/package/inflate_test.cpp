#include "package/inflate.h"
#include "package/jar_reader.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

using namespace plix::test;

namespace {

struct Source {
    QByteArrayView rest;
    qsizetype bytesPerCall;

    static int read(char* buffer, int count, void* handle)
    {
        auto& [rest, bytesPerCall] = *static_cast<Source*>(handle);
        const qsizetype size = std::min({qsizetype(count), bytesPerCall, rest.size()});
        std::copy_n(rest.begin(), size, buffer);
        rest = rest.sliced(size);
        return int(size);
    }
};

std::optional<QByteArray> inflated(Source source, qsizetype compressedSize, qsizetype size)
{
    std::vector<unsigned char> bytes(size);
    unsigned char* output = bytes.data();
    if (!_JAR_inflateData(&source, Source::read, int(compressedSize), &output, size))
        return std::nullopt;
    return QByteArrayView(bytes).toByteArray();
}

std::optional<QByteArray> inflated(const QByteArray& stream, qsizetype size)
{
    return inflated({stream, stream.size()}, stream.size(), size);
}

struct Setting {
    int level;
    int strategy;
};

constexpr Setting kStored = {0, Z_DEFAULT_STRATEGY};
constexpr Setting kFixed = {6, Z_FIXED};
constexpr Setting kDynamic = {9, Z_DEFAULT_STRATEGY};

/// Deflates the content once with each setting, into one stream with empty stored blocks between.
QByteArray deflatedByZlib(QByteArray content, const std::vector<Setting>& settings)
{
    QByteArray stream((content.size() * 2 + 100) * qsizetype(settings.size()), '\0');
    z_stream zlib = {};
    deflateInit2(&zlib, 6, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY);
    zlib.next_out = reinterpret_cast<Bytef*>(stream.data());
    zlib.avail_out = stream.size();
    for (const Setting& setting : settings) {
        deflateParams(&zlib, setting.level, setting.strategy);
        zlib.next_in = reinterpret_cast<Bytef*>(content.data());
        zlib.avail_in = content.size();
        deflate(&zlib, &setting == &settings.back() ? Z_FINISH : Z_SYNC_FLUSH);
    }
    stream.truncate(qsizetype(zlib.total_out));
    deflateEnd(&zlib);
    return stream;
}

/// Bytes so unevenly spread that the rare ones get codes of 15 bits, and repeats of every length
/// and distance.
QByteArray variedBytes()
{
    std::minstd_rand random(1);
    std::geometric_distribution<int> skewed(0.3);
    QByteArray bytes;
    while (bytes.size() < 200'000) {
        for (int i = 0; i < 200; ++i)
            bytes += char(skewed(random));
        const qsizetype distance = 1 + qsizetype(random() % (1U << random() % 16)) % bytes.size();
        for (auto length = random() % 300; length > 0; --length)
            bytes += bytes.at(bytes.size() - distance);
    }
    return bytes;
}

/// Packs '0' and '1' in the order in which a decoder takes them; other characters are for the eye.
QByteArray streamOf(const QByteArray& bits)
{
    QByteArray stream;
    int count = 0;
    for (const char bit : bits) {
        if (bit != '0' && bit != '1')
            continue;
        if (count % 8 == 0)
            stream += '\0';
        stream.back() = char(stream.back() | (bit - '0') << count++ % 8);
    }
    return stream;
}

TEST(Inflate, AgreesWithZlibOnEveryKindOfBlock)
{
    const std::vector<Setting> mixes[] = {{kStored},
                                          {kFixed},
                                          {kDynamic},
                                          {{6, Z_HUFFMAN_ONLY}},
                                          {kDynamic, kStored, kFixed, kStored, {6, Z_RLE}}};
    for (const QByteArray& content :
         {QByteArray(""), QByteArray("a"), QByteArray(70'000, 'a'), variedBytes(),
          contentOf(PLIX_BINARY_DIR "/java_classes/games/Board.class")}) {
        for (const auto& settings : mixes) {
            const QByteArray stream = deflatedByZlib(content, settings);
            const QByteArray expected = content.repeated(qsizetype(settings.size()));
            for (const qsizetype bytesPerCall : {256, 3}) {
                EXPECT_TRUE(inflated({stream + "next entry", bytesPerCall}, stream.size(),
                                     expected.size()) == expected)
                    << content.size() << " bytes, mix " << &settings - mixes;
            }
        }
    }
}

TEST(Inflate, InsistsOnBothSizes)
{
    for (const Setting setting : {kStored, kFixed, kDynamic}) {
        for (const QByteArray& content : {variedBytes().first(900), QByteArray(900, 'a')}) {
            const QByteArray stream = deflatedByZlib(content, {setting});
            EXPECT_FALSE(inflated(stream, content.size() + 1));
            EXPECT_FALSE(inflated(stream, content.size() - 1));
            EXPECT_FALSE(inflated(stream, content.size() - 20));
            EXPECT_FALSE(inflated(stream + '\0', content.size()));
            EXPECT_FALSE(inflated({stream, 256}, stream.size() - 1, content.size()));
            EXPECT_FALSE(inflated(stream.first(stream.size() / 2), content.size()));
        }
    }
}

TEST(Inflate, RefusesMalformedStoredAndFixedBlocks)
{
    EXPECT_EQ(inflated(QByteArray::fromHex("01 0100 feff 61"), 1), "a");
    EXPECT_FALSE(inflated(QByteArray::fromHex("01 0100 fffe 61"), 1));
    EXPECT_FALSE(inflated(QByteArray::fromHex("07 0100 feff 61"), 1)) << "block type 3";

    const auto afterA = [](const char* match) {
        return inflated(streamOf(QByteArray("1 10 10010001") + match + "0000000"), 259);
    };
    EXPECT_EQ(afterA("11000101 00000"), QByteArray(259, 'a'));
    EXPECT_FALSE(afterA("11000101 00001")) << "reaches before the start";
    EXPECT_FALSE(afterA("11000101 11110")) << "distance symbol 30";
    EXPECT_FALSE(afterA("11000110 00000")) << "length symbol 286";
}

TEST(Inflate, RefusesMalformedCodeTables)
{
    // The code lengths are written with the codes 00: 1, 01: repeat, 10: a long run of zeros.
    const auto block = [](const char* counts, const QByteArray& rest) {
        return inflated(streamOf(QByteArray("1 01") + counts + "0111 010 000 010" +
                                 QByteArray("000").repeated(14) + "010" + rest),
                        1);
    };
    const char* fewest = "00000 00000";
    const QByteArray zeros255 = "10 1111111  10 0101011";
    const QByteArray zeros31 = "10 0010100";
    const QByteArray zeroAndEnd = "00" + zeros255 + "00";

    EXPECT_EQ(block(fewest, zeroAndEnd + "00  0 1"), QByteArray(1, '\0'));
    EXPECT_EQ(block("11111 11111", zeroAndEnd + zeros31 + zeros31 + "00  0 1"), QByteArray(1, '\0'))
        << "all 320 lengths";

    EXPECT_FALSE(block(fewest, "01 00")) << "a repeat of nothing";
    EXPECT_FALSE(block(fewest, "11")) << "an unused code";
    EXPECT_FALSE(block("11111 11111", zeroAndEnd + "10 1111111  0 1")) << "a run past the end";
    EXPECT_FALSE(block("10000 00000", zeroAndEnd + "00 00  0 1")) << "three codes of one bit";
    EXPECT_FALSE(block("00000 01111", zeroAndEnd + zeros31 + "0 1")) << "no distance code";
}

TEST(Crc32, AgreesWithZlibAtEveryLengthAndAlignment)
{
    const QByteArray bytes = contentOf(PLIX_BINARY_DIR "/java_classes/games/Board.class");
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (unsigned length = 0; length < 1000; ++length)
        ASSERT_EQ(JAR_computeCrc32(data + length % 7, length), crc32(0, data + length % 7, length));
}

} // namespace
