#include "package/jar_reader.h"
#include "package/limits.h"
#include "platform/drm/container.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/suite_builder.h"
#include "tests/support/zip_writer.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace plix::test;

using plix::kMaxClassBytes;
using plix::kMaxIconBytes;

namespace {

// Fields of a central-directory header.
enum Field {
    Signature = 0,
    Flags = 8,
    Crc = 16,
    CompressedSize = 20,
    Size = 24,
    NameLength = 28,
    CommentLength = 32,
    LocalHeaderOffset = 42
};

/// The archive with four bytes of its last central-directory header replaced.
QByteArray patched(QByteArray zip, Field field, quint32 value)
{
    qToLittleEndian(value, zip.data() + zip.lastIndexOf("PK\1\2") + field);
    return zip;
}

QByteArray withComment(QByteArray zip, const QByteArray& comment)
{
    qToLittleEndian(quint16(comment.size()), zip.data() + zip.size() - 2);
    return zip + comment;
}

ZipEntry classEntry(const QByteArray& name)
{
    return {name + ".class", classFileOf(name)};
}

/// The most bytes that the process has ever had mapped, touched or not.
qint64 peakAddressSpace()
{
    const QByteArrayList words = contentOf("/proc/self/status").simplified().split(' ');
    return words.at(words.indexOf("VmPeak:") + 1).toLongLong() * 1024;
}

class JarReader : public testing::Test {
protected:
    /// Makes the bytes the archive under test.
    void use(const QByteArray& bytes) const { putFile(m_path, bytes); }

    [[nodiscard]] QByteArray entry(const QByteArray& name) const
    {
        JarInfo jar;
        if (!JAR_openFile(m_path, &jar))
            return "<no archive>";
        int size = -1;
        unsigned char* bytes = JAR_readEntry(name, &jar, &size);
        const QByteArray failure = size == 0 ? "<unreadable>" : "<missing>";
        QByteArray content = bytes ? QByteArrayView(bytes, size).toByteArray() : failure;
        std::free(bytes);
        JAR_closeFile(&jar);
        return content;
    }

    /// The names that the iteration gives, and last the code that ends it.
    [[nodiscard]] QByteArrayList names() const
    {
        JarInfo jar;
        if (!JAR_openFile(m_path, &jar))
            return {};
        QByteArrayList names;
        int code = 0;
        JAR_initializeIterator(&jar);
        for (char* name = nullptr; (code = JAR_getNextEntry(&jar, &name)) == 0; std::free(name))
            names << name;
        JAR_closeFile(&jar);
        return names << QByteArray::number(code);
    }

    [[nodiscard]] int verdictOn(const QByteArray& bytes) const
    {
        use(bytes);
        return m_reader.verifyJar();
    }

    const QTemporaryDir m_directory;
    const QByteArray m_path =
        m_directory.filePath(QString(200, 'd') + "/" + QString(99, 'j')).toUtf8();
    const J2ME_PLIX_JarReader m_reader{m_path};
};

TEST_F(JarReader, ReadsWhatOtherToolsWrite)
{
    const QString classes = PLIX_BINARY_DIR "/java_classes";
    const QString jar = m_directory.filePath("made.jar");
    outputOf({"fastjar", "-cMf", jar, "games"}, classes);
    const QByteArray stored =
        outputOf({"sh", "-c", "zip -qr0 $0 games && cat $0", jar + ".zip"}, classes);
    // Into a pipe, the sizes go into data descriptors.
    const QByteArray streamed =
        outputOf({"sh", "-c", "echo Hello | zip -qrz - games | cat"}, classes);
    ASSERT_TRUE(streamed.contains("PK\7\10") && streamed.endsWith("Hello"));

    for (const QByteArray& archive :
         {contentOf(jar), stored, streamed, "#!/bin/sh\n" + streamed,
          withComment(stored, QByteArray("PK\5\6?").repeated(0xFFFF / 5))}) {
        use(archive);
        const QByteArrayList listed = names();
        ASSERT_EQ(listed.size(), 6);
        EXPECT_EQ(listed.last(), "2");
        for (const QByteArray& name : listed.first(5))
            EXPECT_EQ(entry(name), contentOf(classes + '/' + name));
        EXPECT_EQ(m_reader.verifyJar(), 0);
    }
}

TEST_F(JarReader, SeesThroughADrmWrapper)
{
    const QByteArray zip = zipOf({{"a", "content"}});
    use(uqx::drm::wrap(3, "application/java-archive", zip));
    EXPECT_EQ(JAR_fileLength(m_path), zip.size());
    EXPECT_EQ(entry("a"), "content");
}

TEST_F(JarReader, RefusesWhatIsNoArchive)
{
    EXPECT_EQ(JAR_fileLength(m_path), -1);
    EXPECT_EQ(m_reader.verifyJar(), -2);
    EXPECT_EQ(J2ME_PLIX_JarReader().getManifest(nullptr), -2);
    EXPECT_EQ(m_reader.writeEntryToFile("a", "unused"), -2);

    const QByteArray zip = zipOf({{"a", "content"}});
    for (const QByteArray& bytes : {QByteArray(), zip.last(21), zipOf({}), zip.chopped(1),
                                    zip + '\0', zip.sliced(1), 'X' + zip.sliced(1)}) {
        use(bytes);
        EXPECT_EQ(entry("a"), "<no archive>") << bytes.size();
    }
}

TEST_F(JarReader, OpensAnArchiveTooShortForAnyEntry)
{
    // A local header that no directory names, then an empty directory: 52 and 97 bytes.
    for (const quint16 nameLength : {0, 45}) {
        QByteArray header = "PK\3\4" + QByteArray(26 + nameLength, '\0');
        qToLittleEndian(nameLength, header.data() + 26);
        QByteArray end = "PK\5\6" + QByteArray(18, '\0');
        qToLittleEndian(quint32(header.size()), end.data() + 16);
        use(header + end);
        EXPECT_EQ(names(), QByteArrayList({"2"})) << header.size() + end.size();
        EXPECT_EQ(entry("a"), "<missing>");
        EXPECT_EQ(m_reader.verifyJar(), 0);
    }
}

TEST_F(JarReader, MatchesNamesExactlyButTheManifestInAnyCase)
{
    const QByteArray longName(0xFFFF, 'n');
    use(zipOf({{"dir/"},
               {"meta-inf/manifest.mf", "m"},
               {longName, "long"},
               {"a", "1"},
               {"a", "2"},
               {"empty", "", false}}));
    EXPECT_EQ(entry("META-INF/MANIFEST.MF"), "m");
    EXPECT_EQ(entry("META-INF/MANIFEST.MFX"), "<missing>");
    EXPECT_EQ(entry("A"), "<missing>");
    EXPECT_EQ(entry("a"), "1");
    EXPECT_EQ(entry("empty"), "");
    EXPECT_EQ(entry(longName), "long");
    EXPECT_EQ(names(), QByteArrayList({"meta-inf/manifest.mf", longName, "a", "a", "empty", "2"}));

    use(patched(zipOf({{"a"}, {"b"}}), NameLength, 999));
    EXPECT_EQ(names(), QByteArrayList({"a", "1"}));
}

TEST_F(JarReader, RefusesEntriesThatAreNotWhatTheDirectorySays)
{
    for (const bool deflated : {true, false}) {
        const QByteArray zip = zipOf({{"a", "content", deflated}});
        const quint32 method = deflated ? 8 << 16 : 0;
        const QByteArray damaged[] = {patched(zip, Flags, method | 1),
                                      patched(zip, Flags, 12 << 16),
                                      patched(zip, Crc, 1),
                                      patched(zip, Size, 8),
                                      patched(zip, Size, 0xFFFFFFFF),
                                      patched(zip, CompressedSize, 6),
                                      patched(zip, LocalHeaderOffset, 0xFFFFFFF0)};
        for (const QByteArray& bytes : damaged) {
            use(bytes);
            EXPECT_EQ(entry("a"), "<unreadable>") << &bytes - damaged;
        }
    }
}

TEST_F(JarReader, AllocatesNothingForASizeThatTheArchiveCannotHold)
{
    constexpr quint32 kGigabyte = 1 << 30;
    const qint64 peakBefore = peakAddressSpace();
    for (const bool deflated : {true, false}) {
        const QByteArray zip = patched(zipOf({{"a", "content", deflated}}), Size, kGigabyte);
        for (const QByteArray& bytes : {zip, patched(zip, CompressedSize, kGigabyte)}) {
            use(bytes);
            EXPECT_EQ(entry("a"), "<unreadable>");
        }
    }
    EXPECT_LT(peakAddressSpace() - peakBefore, kGigabyte / 2);

    const QByteArray zeros(4 << 20, '\0');
    use(zipOf({{"a", zeros}}));
    EXPECT_TRUE(entry("a") == zeros) << "a thousandfold is within DEFLATE's reach";
}

TEST_F(JarReader, InflatesNoEntryBeyondItsLimit)
{
    use(zipOf({{"A.class", classFileOf("A")}}));
    const ChildRun ordinary = runInChild([&] { return m_reader.verifyJar(); });
    ASSERT_EQ(ordinary.result, 0);

    constexpr qint64 kGibibyte = qint64{1} << 30;
    use(zipOf({zerosEntry("icon.png", kMaxIconBytes), zerosEntry("big.png", kMaxIconBytes + 1),
               zerosEntry("bomb.png", kGibibyte), zerosEntry("Bomb.class", kGibibyte)}));
    const QString out = m_directory.filePath("out");
    for (const auto& [name, written] :
         {std::pair("icon.png", kMaxIconBytes), {"big.png", 0}, {"bomb.png", 0}}) {
        QFile::remove(out);
        const ChildRun run =
            runInChild([&] { return m_reader.writeEntryToFile(name, qPrintable(out)); });
        EXPECT_EQ(run.result, 0) << name;
        EXPECT_EQ(QFileInfo(out).size(), written) << name;
        EXPECT_LT(run.grownBytes - ordinary.grownBytes, 4 * kMaxIconBytes) << name;
    }

    const ChildRun check = runInChild([&] { return m_reader.verifyJar(); });
    EXPECT_EQ(check.result, 907);
    EXPECT_LT(check.grownBytes - ordinary.grownBytes, 4 * kMaxClassBytes);
    EXPECT_TRUE(entry("big.png") == QByteArray(kMaxIconBytes + 1, '\0'));
    EXPECT_TRUE(entry("bomb.png") == "<unreadable>") << "it is larger than any entry may be";
}

TEST_F(JarReader, DeliversAManifestThatLeavesRoomForATerminator)
{
    for (const auto& [size, delivered] : {std::pair(10239, 10239), {10240, 0}, {0, 0}}) {
        use(zipOf({{"META-INF/MANIFEST.MF", QByteArray(size, 'm')}}));
        QByteArray buffer(10240, '?');
        EXPECT_EQ(m_reader.getManifest(buffer.data()), 0);
        EXPECT_EQ(buffer, QByteArray(delivered, 'm').leftJustified(10240, '?'));
    }
}

TEST_F(JarReader, WritesAnEntryToAFileOrSaysThatItCouldNot)
{
    use(zipOf({{"icon.png", "pixels"}, {"large.png", QByteArray(100'000, 'p')}}));
    const QByteArray out = putFile(m_directory.filePath("out"), "longer old content").toUtf8();
    EXPECT_EQ(m_reader.writeEntryToFile("icon.png", out), 0);
    EXPECT_EQ(m_reader.writeEntryToFile("missing.png", out), 0);
    EXPECT_EQ(contentOf(out), "pixels");

    EXPECT_EQ(m_reader.writeEntryToFile("icon.png", out + "/below a file"), -2);
    EXPECT_EQ(m_reader.writeEntryToFile("icon.png", "/dev/full"), -2);
    EXPECT_EQ(m_reader.writeEntryToFile("large.png", "/dev/full"), -2);
}

TEST_F(JarReader, VerifiesEveryClassEntryAndNothingElse)
{
    const ZipEntry good = classEntry("p/A");
    EXPECT_EQ(verdictOn(zipOf({{".class", "x"}, {"A.CLASS", "x"}, {"A.class/"}, good})), 0);
    EXPECT_EQ(verdictOn(patched(zipOf({good, {"data", "x"}}), Crc, 1)), 0);
    EXPECT_EQ(verdictOn(zipOf({{"B.class", "x"}, good})), 907);
    EXPECT_EQ(verdictOn(zipOf({{"A.class", good.content}})), 907) << "under another name";
    EXPECT_EQ(verdictOn(zipOf({good, {good.name, "x"}})), 907) << "behind a sound namesake";
}

TEST_F(JarReader, DoesNotVouchForClassesThatItCannotRead)
{
    const QByteArray zip = zipOf({classEntry("A"), classEntry("B")});
    EXPECT_EQ(verdictOn(patched(zip, Crc, 1)), -1);
    EXPECT_EQ(verdictOn(patched(zip, NameLength, 999)), -1);
    EXPECT_EQ(verdictOn(patched(zip, Signature, 0x06054B50)), -1);
    EXPECT_EQ(verdictOn(patched(zip, CommentLength, 1)), -1);

    // Three headers for the same data.
    const QByteArray once = zipOf({classEntry("A")});
    const qsizetype start = once.indexOf("PK\1\2");
    const QByteArray headers = once.sliced(start).chopped(22).repeated(3);
    QByteArray shared = once.first(start) + headers + once.last(22);
    qToLittleEndian(quint32(headers.size()), shared.data() + shared.size() - 10);
    EXPECT_EQ(verdictOn(once), 0);
    EXPECT_EQ(verdictOn(shared), -1);
}

} // namespace
