#include "javapm/package_manager.h"
#include "platform/config/uconfig.h"
#include "tests/support/child_process.h"
#include "tests/support/phone_test.h"
#include "tests/support/small_device.h"
#include "tests/support/tar_writer.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStorageInfo>
#include <QTimer>

#include <gmock/gmock.h>

#include <limits>

namespace plix::test {
namespace {

using testing::ElementsAre;

class CardManager : public AM_PackageManager {
public:
    CardManager() : AM_PackageManager(nullptr, nullptr) { m_device = AM_Global::Card1; }
};

class PackageManagerBase : public PhoneTest {
protected:
    CardManager manager;
    QString tmpDir = AM_Global::getInstalledQtTmpDir(AM_Global::Card1);
};

TEST_F(PackageManagerBase, CommandsGiveTheirWaitStatusWhileEventsAreProcessed)
{
    EXPECT_EQ(AM_PackageManager::statusSystem({}), -1);
    EXPECT_EQ(AM_PackageManager::statusSystem({"false"}), 1 << 8);
    EXPECT_EQ(AM_PackageManager::statusSystem({"no-such-program"}), 127 << 8);

    // The child ends well only if the timer fires while it runs.
    const QString signal = scratch("it's $time");
    QTimer::singleShot(0, [&] { putFile(signal, {}); });
    EXPECT_EQ(AM_PackageManager::statusSystem({"timeout", "20", "sh", "-c",
                                               "until [ -e \"$0\" ]; do sleep 0.01; done", signal}),
              0);
}

TEST_F(PackageManagerBase, SpaceIsCountedInSixtyFourBits)
{
    const QString package = putFile(scratch("package"), {});
    const auto fits = [&](qint64 sparseSize) {
        EXPECT_TRUE(QFile::resize(package, sparseSize));
        return manager.checkDeviceSpace(package);
    };
    const qint64 free = QStorageInfo(root()).bytesAvailable();
    constexpr qint64 k4GiB = qint64{1} << 32;
    EXPECT_TRUE(fits(free / 2));
    EXPECT_FALSE(fits((free / k4GiB + 2) * k4GiB));
    EXPECT_FALSE(fits(std::numeric_limits<qint64>::max())); // with its headroom, past 63 bits

    removeCard();
    EXPECT_FALSE(fits(0));
}

TEST_F(PackageManagerBase, EveryDirectoryOnTheWayToAMemberCountsAgainstTheRoom)
{
    // Empty files, each 200 directories down that no member names: a few KB packed, 50 MB unpacked
    // on a file system of 4 KiB blocks.
    QList<TarEntry> deep;
    QList<TarEntry> flat;
    for (int i = 0; i < 64; ++i) {
        const QByteArray number = QByteArray::number(i);
        deep << tarLongName("notes/" + number + QByteArray("/a").repeated(200) + "/f")
             << TarEntry{"notes/" + number};
        flat << TarEntry{"notes/" + number};
    }
    const auto fits = [&](const QList<TarEntry>& entries) {
        return manager.checkDeviceSpace(putFile(scratch("package"), gzippedTarOf(entries)));
    };
    const int fitting = runInChild([&] {
                            constexpr qint64 kRoom = qint64{8} << 20;
                            const QString apps = AM_Global::getInstalledQtDir(AM_Global::Card1);
                            if (!leaveRoomBelow(apps, scratch("small card"), kRoom))
                                return -1;
                            return int(fits(flat)) + int(fits(deep));
                        }).result;
    if (fitting < 0)
        GTEST_SKIP() << "this process may not mount a file system";
    EXPECT_EQ(fitting, 1) << "only the flat package fits";
}

TEST_F(PackageManagerBase, CleaningKeepsHiddenEntriesAndFollowsNoLink)
{
    const QString outside = putFile(scratch("outside/keep"), "x");
    putFile(tmpDir + "/-rf 'ä'/deep/file", "x");
    putFile(tmpDir + "/tree" + QString("/d").repeated(300) + "/file", "far down");
    putFile(tmpDir + "/.hidden", "x");
    QFile::link(scratch("outside"), tmpDir + "/link");
    QFile::link(scratch("nowhere"), tmpDir + "/dangling");
    EXPECT_TRUE(manager.cleanInstallTmpDir());
    EXPECT_THAT(snapshotOf(tmpDir).keys(), ElementsAre(".hidden"));

    QDir(tmpDir).removeRecursively();
    QFile::link(scratch("outside"), tmpDir);
    EXPECT_FALSE(manager.cleanInstallTmpDir());
    EXPECT_TRUE(QFile::exists(outside));

    QFile::remove(tmpDir);
    EXPECT_TRUE(manager.cleanInstallTmpDir());
    EXPECT_TRUE(QFileInfo(tmpDir).isDir());
}

TEST_F(PackageManagerBase, APackageIsExactlyOneVisibleDirectory)
{
    const std::pair<QStringList, QString> cases[] = {
        {{}, ""},
        {{"file"}, ""},
        {{"a/file", "b/file"}, ""},
        {{"a/file", "file"}, ""},
        {{"Café/file", ".hidden"}, "Café"},
    };
    for (const auto& [files, name] : cases) {
        ASSERT_TRUE(manager.cleanInstallTmpDir());
        for (const QString& file : files)
            putFile(tmpDir + '/' + file, "x");
        EXPECT_EQ(manager.getPackageDirName(), name) << files.join(' ').toStdString();
    }
}

TEST_F(PackageManagerBase, UuidsDoNotDependOnTheCLibrarysSeed)
{
    QSet<QUuid> uuids;
    for (int i = 0; i < 64; ++i) {
        std::srand(1);
        const QUuid uuid = manager.createUuid();
        EXPECT_EQ(uuid.variant(), QUuid::DCE);
        uuids += uuid;
    }
    EXPECT_EQ(uuids.size(), 64);
}

TEST_F(PackageManagerBase, MenuItemsGoAfterThePosition)
{
    const QString folder = "67dc1191-2928-4938-abce-1a73cb5ce490";
    const QString tree = AM_Global::getAppWriteAmDir() + "/UserMenuTree";
    const struct {
        QString before;
        int position;
        QString after;
    } cases[] = {{"", -1, "k"},       {"", 3, "k"},           {"a;b", -1, "a;b;k"},
                 {"a;b", 0, "a;k;b"}, {"a;b", 1, "a;b;k"},    {"a;b", 9, "a;b;k"},
                 {";a", -1, ";a;k"},  {"a;", -1, "a;;k"},     {"a;;b", -1, "a;;b;k"},
                 {";", -1, ";;k"},    {";a;;b;", 0, "a;k;b"}, {";a;;b;", 1, "a;b;k"}};
    for (const auto& [before, position, after] : cases) {
        putFile(tree, ('[' + folder + "]\nItems=" + before + '\n').toUtf8());
        EXPECT_TRUE(manager.addAppToMainMenu(" k ", folder + ' ', position));
        EXPECT_EQ(UConfig(tree).readEntry(folder, "Items"), after);
    }

    const QByteArray before = contentOf(tree);
    EXPECT_FALSE(manager.addAppToMainMenu("k", folder, -1));
    EXPECT_FALSE(manager.addAppToMainMenu(" ", folder, -1));
    EXPECT_FALSE(manager.addAppToMainMenu("n", "", -1));
    EXPECT_FALSE(manager.addAppToMainMenu("n", "TRVNFlexBitGroup", -1));
    EXPECT_EQ(contentOf(tree), before);
}

} // namespace
} // namespace plix::test
