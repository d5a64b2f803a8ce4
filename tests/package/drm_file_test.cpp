#include "package/drm_file.h"
#include "platform/base/unique_fd.h"
#include "platform/drm/container.h"
#include "platform/drm/file_access.h"
#include "tests/support/files.h"

#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <array>

#include <sys/resource.h>
#include <unistd.h>

using namespace plix::test;

namespace {

QByteArray blockOf(J2ME_PLIX_DRMFile& file, unsigned length)
{
    QByteArray block(length, '?');
    return block.left(file.readBlock(block.data(), length));
}

QByteArray lineOf(J2ME_PLIX_DRMFile& file, unsigned maxLength)
{
    QByteArray line(maxLength, '?');
    const int length = file.readLine(line.data(), maxLength);
    return length < 0 ? "<end>" : line.first(length);
}

/// Runs buffered and raw.
class DrmFile : public testing::TestWithParam<QIODevice::OpenMode> {
protected:
    const QIODevice::OpenMode m_mode = GetParam();
    const QTemporaryDir m_directory;
};

INSTANTIATE_TEST_SUITE_P(, DrmFile, testing::Values(IO_ReadOnly, IO_ReadOnly | IO_Raw));

TEST_P(DrmFile, ReadsWrappedAndOrdinaryFilesAlike)
{
    const QByteArray content("one\nt\0o\n\xff\r\nend", 14);
    for (const QByteArray& stored : {content, uqx::drm::wrap(2, "text/plain", content)}) {
        J2ME_PLIX_DRMFile file(putFile(m_directory.filePath("città"), stored));
        EXPECT_EQ(file.size(), content.size());
        ASSERT_TRUE(file.open(m_mode));
        EXPECT_FALSE(file.isSequential());

        EXPECT_EQ(lineOf(file, 3), "on");
        EXPECT_EQ(lineOf(file, 99), "e\n");
        EXPECT_EQ(lineOf(file, 99), content.sliced(4, 4));
        EXPECT_EQ(file.getch(), 0xFF);
        EXPECT_EQ(file.ungetch('x'), 'x');
        EXPECT_EQ(file.at(), 8);
        EXPECT_EQ(blockOf(file, 99), "x\r\nend");
        EXPECT_TRUE(file.atEnd());
        EXPECT_EQ(file.status(), IO_Ok);
        EXPECT_EQ(lineOf(file, 99), "<end>");
        EXPECT_EQ(file.getch(), -1);
        EXPECT_EQ(file.status(), IO_ReadError);

        file.ungetch('x');
        ASSERT_TRUE(file.at(1));
        EXPECT_EQ(QTextStream(&file).readLine(), "ne");
        file.close();
        EXPECT_EQ(file.status(), IO_Ok);

        ASSERT_TRUE(file.open(m_mode | IO_Append));
        EXPECT_EQ(file.at(), content.size());
    }
}

TEST_P(DrmFile, GivesPushedBytesBackInReverseOnAPipe)
{
    std::array<int, 2> ends{};
    ASSERT_EQ(pipe(ends.data()), 0);
    const uqx::UniqueFd readEnd(ends[0]);
    uqx::UniqueFd writeEnd(ends[1]);
    J2ME_PLIX_DRMFile file(QString("/proc/self/fd/%1").arg(readEnd.get()));
    ASSERT_TRUE(file.open(m_mode));
    ASSERT_EQ(write(writeEnd.get(), "de", 2), 2);
    writeEnd.close();

    EXPECT_TRUE(file.isSequential());
    EXPECT_FALSE(file.at(0));
    EXPECT_FALSE(file.atEnd());
    for (const int c : {int('c'), int('b'), -1, int('a')})
        EXPECT_EQ(file.ungetch(c), c);
    EXPECT_EQ(blockOf(file, 2), "ab");
    EXPECT_EQ(blockOf(file, 9), "cde");
    EXPECT_EQ(file.status(), IO_Ok);
    EXPECT_TRUE(file.atEnd());
}

TEST_P(DrmFile, ReadsAFileThatOnlyClaimsToBeEmpty)
{
    J2ME_PLIX_DRMFile file("/proc/sys/kernel/ostype");
    ASSERT_TRUE(file.open(m_mode));
    EXPECT_TRUE(file.isSequential());
    EXPECT_EQ(file.readAll(), "Linux\n");
}

TEST_P(DrmFile, SaysWhyItCannotOpen)
{
    J2ME_PLIX_DRMFile file(m_directory.filePath("late"));
    EXPECT_EQ(file.size(), 0);
    EXPECT_FALSE(file.open(m_mode));
    EXPECT_EQ(file.status(), IO_OpenError);
    EXPECT_EQ(lineOf(file, 9), "<end>");
    EXPECT_EQ(file.ungetch('x'), -1);
    file.close();
    EXPECT_EQ(file.status(), IO_UnspecifiedError);

    putFile(file.fileName(), "kept");
    EXPECT_FALSE(file.open(IO_WriteOnly));
    ASSERT_TRUE(file.open(m_mode | IO_WriteOnly | IO_Truncate));
    EXPECT_FALSE(file.isWritable());
    EXPECT_FALSE(file.open(m_mode));
    EXPECT_EQ(file.readAll(), "kept");
    file.close();

    rlimit limit = {};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlimit none = {0, limit.rlim_max};
    setrlimit(RLIMIT_NOFILE, &none);
    const bool opened = file.open(m_mode);
    setrlimit(RLIMIT_NOFILE, &limit);
    EXPECT_FALSE(opened);
    EXPECT_EQ(file.status(), IO_ResourceError);
}

TEST(Mfgets, StopsAtANewlineAtAFullBufferAndAtTheEnd)
{
    const QTemporaryDir directory;
    FILE* stream = mfopen(qUtf8Printable(putFile(directory.filePath("f"), "a\nbcde")), "r");
    std::array<char, 4> buffer = {'?'};
    EXPECT_STREQ(mfgets(buffer.data(), 1, stream), "");
    for (const char* expected : {"a\n", "bcd", "e", static_cast<const char*>(nullptr)})
        EXPECT_STREQ(mfgets(buffer.data(), buffer.size(), stream), expected);
    mfclose(stream);
}

} // namespace
