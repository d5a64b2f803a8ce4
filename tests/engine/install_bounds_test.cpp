#include "package/limits.h"
#include "storage/devices.h"
#include "tests/engine/engine_test.h"
#include "tests/support/child_process.h"

#include <QDirIterator>
#include <QSet>

namespace plix::test {
namespace {

constexpr qint64 kGibibyte = qint64{1} << 30;
constexpr qint64 kMebibyte = qint64{1} << 20;

/// What a child gives when it may not mount a file system.
constexpr int kCannotMount = -1000;

using InstallBounds = EngineTest;

/// The bytes of all files below the directory, each file once however many names it has.
qint64 bytesBelow(const QString& directory)
{
    qint64 bytes = 0;
    QSet<ino_t> counted;
    for (QDirIterator file(directory, QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
         file.hasNext();) {
        const struct stat info = statOf(file.next());
        if (!counted.contains(info.st_ino)) {
            counted.insert(info.st_ino);
            bytes += info.st_size;
        }
    }
    return bytes;
}

/// Leaves that much room on phone memory, for this process alone.
bool leaveRoomOnPhone(const QString& workDirectory, qint64 freeBytes)
{
    return leaveRoomIn(J2ME_PLIX_GetDeviceRoot(AM_Global::Phone), workDirectory, freeBytes);
}

/// An icon that the suite's icon and each of its three MIDlets name.
SuiteBuilder suiteWithIcon(const ZipEntry& icon)
{
    const QString name = '/' + QString::fromLatin1(icon.name);
    return {.midlets = {"One, " + name + ", games.Chess", "Two, " + name + ", games.Chess",
                        "Three, " + name + ", games.Chess"},
            .attributes = {{"MIDlet-Icon", name}},
            .entries = {icon}};
}

TEST_F(InstallBounds, InflateNeitherIconsNorClassesBeyondTheirLimits)
{
    const SuiteFiles ordinary = download(suiteWithIcon({"icon.png", "pixels"}));
    const ChildRun measure = runInChild([&] { return tryInstall(ordinary).status; });
    ASSERT_EQ(measure.result, Status::Success);
    const auto home = [] { return javaHome() + "/DownloadApps/MIDlet00500"; };
    EXPECT_TRUE(QFile::exists(home() + "/Files/MIDlet-3.png"));

    const struct {
        const char* bomb;
        SuiteBuilder suite;
        int status;
    } cases[] = {
        {"icon", suiteWithIcon(zerosEntry("icon.png", kGibibyte)), Status::Success},
        {"class",
         {.name = "Bomb", .entries = {zerosEntry("games/Bomb.class", kGibibyte)}},
         Status::InvalidJar},
    };
    for (const auto& [bomb, suite, status] : cases) {
        usePhone(bomb);
        const SuiteFiles files = download(suite);
        const qint64 jarBytes = QFileInfo(files.jar).size();
        const qint64 phoneBefore = bytesBelow(root());

        const ChildRun run = runInChild([&] { return tryInstall(files).status; });

        EXPECT_EQ(run.result, status) << bomb;
        EXPECT_LT(run.grownBytes - measure.grownBytes, 8 * kMebibyte) << bomb;
        EXPECT_LT(bytesBelow(root()) - phoneBefore, 16 * 1024) << bomb << " of " << jarBytes;
        EXPECT_FALSE(QFile::exists(home() + "/Files/suiteicon.png") ||
                     QFile::exists(home() + "/Files/MIDlet-1.png"))
            << bomb;
    }
}

TEST_F(InstallBounds, CountTheIconsThatTheyWillWrite)
{
    // Four files of an icon at its limit, and room for two more mebibytes or six.
    const SuiteFiles files = download(suiteWithIcon(zerosEntry("icon.png", kMaxIconBytes)));
    for (const auto& [room, status, written] :
         {std::tuple(2 * kMebibyte, Status::InsufficientMemory, ""),
          {6 * kMebibyte, Status::Success,
           "MIDlet-1.png MIDlet-2.png MIDlet-3.png suiteicon.png"}}) {
        const QString listing = scratch("listing");
        const ChildRun run = runInChild([&] {
            if (!leaveRoomOnPhone(scratch("small phone"), room))
                return kCannotMount;
            const int installed = tryInstall(files).status;
            const QDir icons(javaHome() + "/DownloadApps/MIDlet00500/Files", "*.png");
            putFile(listing, icons.entryList().join(' ').toUtf8());
            return installed;
        });
        if (run.result == kCannotMount)
            GTEST_SKIP() << "this process may not mount a file system";
        EXPECT_EQ(run.result, status) << room;
        EXPECT_EQ(contentOf(listing), written) << room;
    }
}

TEST_F(InstallBounds, WriteNoMoreIconBytesForOneSuiteThanItsAllowance)
{
    // One icon at its limit, which the suite and each of many MIDlets name.
    const QString icon = "/icon.png";
    QStringList midlets;
    for (int n = 1; n <= 200; ++n)
        midlets << QString("M%1, ").arg(n) + icon + ", games.Chess";
    const SuiteFiles files = download({.midlets = midlets,
                                       .attributes = {{"MIDlet-Icon", icon}},
                                       .entries = {zerosEntry("icon.png", kMaxIconBytes)}});
    const qint64 phoneBefore = bytesBelow(root());

    EXPECT_EQ(tryInstall(files).status, Status::Success);

    const QDir icons(javaHome() + "/DownloadApps/MIDlet00500/Files", "*.png");
    EXPECT_EQ(icons.entryList().join(' '), "MIDlet-1.png MIDlet-2.png MIDlet-3.png suiteicon.png");
    EXPECT_LT(bytesBelow(root()) - phoneBefore, kMaxIconBytesPerSuite + kMebibyte);
}

} // namespace
} // namespace plix::test
