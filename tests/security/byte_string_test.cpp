#include "platform/drm/container.h"
#include "security/base64_string.h"
#include "security/digest.h"
#include "tests/support/phone_test.h"

#include <QCryptographicHash>

#include <gmock/gmock.h>

#include <climits>

namespace plix::test {
namespace {

using Base64 = J2ME_SEC_Base64String;

QByteArray bytesIn(const J2ME_SEC_String& string)
{
    return string.view().toByteArray();
}

QByteArray patternOf(int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>(i * 37 + size);
    return bytes;
}

TEST(ByteString, ReadsLinesUpToEachLineFeed)
{
    J2ME_SEC_String text("a\r\n\nb");
    std::unique_ptr<J2ME_SEC_String> line;
    QByteArrayList lines;
    while (!text.end()) {
        text.getln(line);
        lines << bytesIn(*line);
    }
    EXPECT_THAT(lines, testing::ElementsAre("a\r", "", "b"));

    text.getln(line);
    EXPECT_EQ(bytesIn(*line), "b");
    EXPECT_EQ(text.seek(6), -1);
    EXPECT_EQ(text.seek(-1), -1);
    EXPECT_EQ(text.seek(1), 0);
    EXPECT_FALSE(text.end());

    text = J2ME_SEC_String();
    EXPECT_TRUE(text.end()) << "the cursor now lies beyond the bytes";
}

TEST(ByteString, EditsStayInsideTheBytes)
{
    J2ME_SEC_String text("abc");
    text += text;
    text += '!';
    EXPECT_STREQ(text.data.get(), "abcabc!");
    EXPECT_EQ(*text[6], '!');
    EXPECT_EQ(*text[7], 'a');

    for (const auto& [pos, n] : {std::pair{-1, 1}, {7, 0}, {5, 3}, {1, -1}, {1, INT_MAX}})
        EXPECT_EQ(text.erase(pos, n), -1) << pos << ", " << n;
    EXPECT_EQ(text.erase(1, 3), 0);
    EXPECT_EQ(text.resize(0), 0);
    EXPECT_STREQ(text.data.get(), "abc!");

    EXPECT_EQ(text.erase(0, 4), 0);
    EXPECT_EQ(text.data, nullptr);
    EXPECT_TRUE(text == J2ME_SEC_String("x", 0));
}

TEST(Base64, AgreesWithAnotherImplementationInBothDirections)
{
    for (const int size : {1, 2, 3, 4, 5, 256}) {
        const QByteArray bytes = patternOf(size);
        Base64 string(bytes, size, Base64::PLAIN);
        EXPECT_EQ(string.translate(), 0);
        EXPECT_EQ(bytesIn(string), bytes.toBase64());
        EXPECT_EQ(string.translate(), 0);
        EXPECT_EQ(bytesIn(string), bytes);
        EXPECT_EQ(string.data[size], '\0');
    }
}

TEST(Base64, BadTextGivesItsCodeAndStaysAsItWas)
{
    const std::pair<QByteArray, int> cases[] = {
        {"", 5},     {"QUJ", 1},  {"QUJD QUI", 2},       {"====", 2},
        {"Q===", 2}, {"QU=D", 2}, {"QUJD\xC3\xA4QQ", 2}, {"\xFF\x80QQ", 2},
    };
    for (const auto& [text, code] : cases) {
        Base64 string(J2ME_SEC_String(text), Base64::CIPHER);
        EXPECT_EQ(string.translate(), code) << text.data();
        EXPECT_EQ(bytesIn(string), text);
        EXPECT_EQ(string.mode, Base64::CIPHER);
    }
}

using Digest = PhoneTest;

TEST_F(Digest, TheKeyRunsOnInMemoryButRestartsWithEachChunkOfAFile)
{
    const QByteArray key = "seven!!";
    const QByteArray bytes = patternOf(2 * 3072 + 1);
    const auto expected = [&](qsizetype period) {
        QByteArray keyed = bytes;
        for (qsizetype i = 0; i < keyed.size(); ++i)
            keyed[i] = static_cast<char>(bytes[i] ^ key[i % period % key.size()]);
        return QCryptographicHash::hash(keyed, QCryptographicHash::Sha1);
    };

    std::unique_ptr<J2ME_SEC_String> digest;
    ASSERT_EQ(J2ME_SEC_SHA1(digest, bytes, static_cast<int>(bytes.size()), key, 7), 0);
    EXPECT_EQ(bytesIn(*digest), expected(bytes.size()));
    ASSERT_EQ(J2ME_SEC_SHA1(digest, putFile(scratch("file"), bytes).toUtf8(), key, 7), 0);
    EXPECT_EQ(bytesIn(*digest), expected(3072));
}

TEST_F(Digest, CoversTheContentOfAWrappedFileAndFailsForAnUnreadableOne)
{
    const QString wrapped =
        putFile(scratch("wrapped"), uqx::drm::wrap(uqx::drm::ForwardLocked, "text/plain", "abc"));
    std::unique_ptr<J2ME_SEC_String> digest;
    ASSERT_EQ(J2ME_SEC_SHA1(digest, wrapped.toUtf8(), nullptr, 0), 0);
    EXPECT_EQ(bytesIn(*digest).toHex(), "a9993e364706816aba3e25717850c26c9cd0d89d"); // FIPS 180-1

    for (const QString& unreadable : {scratch("missing"), root()}) {
        EXPECT_EQ(J2ME_SEC_SHA1(digest, unreadable.toUtf8(), nullptr, 0), -1);
        EXPECT_EQ(digest, nullptr);
    }
}

} // namespace
} // namespace plix::test
