#include "platform/drm/content_queries.h"
#include "platform/drm/file_access.h"
#include "tests/support/phone_test.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <fcntl.h>

namespace plix::test {
namespace {

using namespace uqx::drm;
using Drm = PhoneTest;

TEST_F(Drm, ProtectedAndOrdinaryFilesReadAsTheirContent)
{
    const QByteArray content = "first\n" + QByteArray(3'000'000, '\xFF') + "last";
    for (const QByteArray& bytes : {content, wrap(Package, "text/plain", content)}) {
        const QByteArray name = putFile(scratch("file"), bytes).toUtf8();

        FILE* file = mfopen(name.constData(), "rb");
        ASSERT_NE(file, nullptr);
        struct stat status;
        ASSERT_EQ(mfstat(3, fileno(file), &status), 0);
        EXPECT_EQ(status.st_size, content.size());
        EXPECT_EQ(mungetc(mgetc(file), file), 'f');
        QByteArray read(content.size(), '\0');
        EXPECT_EQ(mfread(read.data(), 1, read.size(), file), size_t(content.size()));
        EXPECT_TRUE(read == content);
        EXPECT_EQ(mgetc(file), EOF);
        EXPECT_EQ(mfseek(file, -4, SEEK_END), 0);
        EXPECT_EQ(mftell(file), content.size() - 4);
        EXPECT_EQ(mfclose(file), 0);

        const int fd = mopen(name.constData(), O_RDONLY);
        char word[5] = {};
        EXPECT_EQ(mlseek(fd, 1, SEEK_SET), 1);
        EXPECT_EQ(mread(fd, word, 4), 4);
        EXPECT_STREQ(word, "irst");
        EXPECT_EQ(mclose(fd), 0);
    }
}

TEST_F(Drm, QueriesTellTheKindsApartAndADamagedContainerDoesNotOpen)
{
    const struct {
        QByteArray bytes;
        Kind kind;
        QByteArray mimeType;
    } cases[] = {
        {"", Plain, ""},
        {"UQXDRM1", Plain, ""},
        {wrap(Package, "application/java-archive", "PK"), Package, "application/java-archive"},
        {wrap(CombinedDelivery, "audio/amr", ""), CombinedDelivery, "audio/amr"},
        {wrap(Plain, "text/plain", "x"), Invalid, ""},
        {"UQXDRM1\n2\ncut off", Invalid, ""},
        {wrap(Package, QByteArray(300, 'a'), "x"), Invalid, ""},
    };
    for (const auto& [bytes, kind, mimeType] : cases) {
        SCOPED_TRACE(bytes.constData());
        const QByteArray name = putFile(scratch("file"), bytes).toUtf8();
        EXPECT_EQ(DRM_SP_File_DRM_Type(name.constData()), kind);
        EXPECT_EQ(DRM_SP_File_Mime_Type(name.constData()), mimeType);
        EXPECT_EQ(bool(uqx::UniqueFd(mopen(name.constData(), O_RDONLY))), kind != Invalid);
    }
}

TEST_F(Drm, NeverOpensForWriting)
{
    const QByteArray name = putFile(scratch("file"), "kept").toUtf8();
    EXPECT_EQ(mfopen(name.constData(), "w"), nullptr);
    EXPECT_EQ(mopen(name.constData(), O_RDONLY | O_TRUNC), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(contentOf(scratch("file")), "kept");
}

} // namespace
} // namespace plix::test
