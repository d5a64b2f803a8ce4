#include "storage/suite_index.h"
#include "storage/tree_copy.h"
#include "tests/javapm/manager_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/small_device.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gmock/gmock.h>

#include <functional>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace plix::test {
namespace {

using testing::IsEmpty;

const SuiteBuilder kNewVersion{.version = "2.0"};

bool isRoot()
{
    return ::geteuid() == 0;
}

/// Something that a prepared card or another user may leave among a suite's saved data.
struct Hostile {
    const char* name;
    const char* at; ///< below the suite's "rms"
    bool needsRoot;
    bool isLeftBehind; ///< and the rest is copied; else the update or move is refused
    /// Makes it at `path`, aimed at a file or folder outside the phone.
    bool (*plant)(const QString& path, const QString& victimFile, const QString& victimFolder);
};

void PrintTo(const Hostile& hostile, std::ostream* out)
{
    *out << hostile.name;
}

const Hostile kHostiles[] = {
    {"LinkToFile", "record.db", false, true,
     [](const QString& path, const QString& file, const QString&) {
         return QFile::link(file, path);
     }},
    {"NestedLinkToFile", "games/level.db", false, true,
     [](const QString& path, const QString& file, const QString&) {
         return QFile::link(file, path);
     }},
    {"LinkToFolder", "games", false, true,
     [](const QString& path, const QString&, const QString& folder) {
         return QFile::link(folder, path);
     }},
    // Made by root here, since this kernel lets no other user link a file that is not theirs.
    {"HardLinkToFile", "games/level.db", true, true,
     [](const QString& path, const QString& file, const QString&) {
         return ::link(file.toUtf8(), path.toUtf8()) == 0;
     }},
    {"Fifo", "games/pipe", false, true,
     [](const QString& path, const QString&, const QString&) {
         return ::mkfifo(path.toUtf8(), 0666) == 0;
     }},
    {"Device", "games/null", true, true,
     [](const QString& path, const QString&, const QString&) {
         return ::mknod(path.toUtf8(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
     }},
    {"TooDeep", "games", false, false,
     [](const QString& path, const QString&, const QString&) {
         return QDir().mkpath(path + QString("/d").repeated(kMaxTreeDepth + 1));
     }},
};

class SavedData : public ManagerTest {
protected:
    SavedData() { dialogs().acceptAll(); }

    static QString homeOf(int id) { return J2ME_PLIX_GetSuiteHome(id); }

    bool moveAway(int id)
    {
        return id < 20000 ? manager.moveToCard(id, AM_Global::Card1)
                          : manager.moveToPhone(id, AM_Global::Phone);
    }
};

class HostileData : public SavedData, public testing::WithParamInterface<Hostile> {
protected:
    void SetUp() override
    {
        if (GetParam().needsRoot && !isRoot())
            GTEST_SKIP() << "only root may plant this";
    }

    /// Installs a suite with saved data, and plants the hostile entry among it. Returns its id.
    int installPlanted(short flag)
    {
        const int id = install({}, flag);
        saveData(id);
        const QString victim = putFile(scratch("outside/victim"), "root's secret");
        EXPECT_EQ(::chmod(victim.toUtf8(), 0600), 0);
        const QString at = homeOf(id) + "/rms/" + GetParam().at;
        QDir().mkpath(QFileInfo(at).path());
        EXPECT_TRUE(GetParam().plant(at, victim, scratch("outside")));
        return id;
    }
};

TEST_P(HostileData, IsLeftBehindByUpdatesAndMovesOrRefusedBeyondALimit)
{
    // Each says what happened: success with the rest of the data, or failure with nothing changed.
    const bool isLeftBehind = GetParam().isLeftBehind;
    const auto updateTo = [this, isLeftBehind](short flag) {
        return [this, flag, isLeftBehind](int, const SuiteFiles& update) {
            const bool updated = manager.install(update.jar, update.jad, flag);
            EXPECT_EQ(manager.lastStatus(), isLeftBehind ? 900 : 999);
            return updated;
        };
    };
    const auto move = [this, isLeftBehind](int id, const SuiteFiles&) {
        takePromptTexts();
        const bool moved = moveAway(id);
        if (!isLeftBehind) {
            EXPECT_EQ(takePromptTexts().value(1),
                      "The selected application was not able to be moved. Please try again.");
        }
        return moved;
    };
    const struct {
        const char* road;
        short installedWith;
        std::function<bool(int id, const SuiteFiles& update)> take;
    } roads[] = {
        {"update onto the phone", kToCard1, updateTo(kToPhone)},
        {"update on the card", kToCard1, updateTo(kToCard1)},
        {"update on the phone", kToPhone, updateTo(kToPhone)},
        {"update onto the card", kToPhone, updateTo(kToCard1)},
        {"move to the phone", kToCard1, move},
        {"move to the card", kToPhone, move},
    };
    for (const auto& [road, installedWith, take] : roads) {
        SCOPED_TRACE(road);
        usePhone(road);
        const int id = installPlanted(installedWith);
        const SuiteFiles update = download(kNewVersion);
        // As where both devices have held suites before.
        for (const char* home : {"/diska/.system/java", "/mmc/mmca1/.system/java"}) {
            for (const char* folder : {"/DownloadApps", "/JAMInfo"})
                QDir().mkpath(path(home) + folder);
        }
        const Snapshot before = snapshot();
        const Snapshot outside = snapshotOf(scratch("outside"));

        EXPECT_EQ(take(id, update), isLeftBehind);

        EXPECT_EQ(snapshotOf(scratch("outside")), outside);
        if (!isLeftBehind) {
            EXPECT_THAT(changesBetween(before, snapshot()), IsEmpty());
            EXPECT_TRUE(hasSavedData(id));
            continue;
        }
        const int now = indexedIds().value(0);
        EXPECT_TRUE(hasSavedData(now));
        struct stat copied {};
        const QByteArray left = (homeOf(now) + "/rms/" + GetParam().at).toUtf8();
        EXPECT_NE(::lstat(left.constData(), &copied), 0);
    }
}

TEST_P(HostileData, StaysOnTheCardWhenTheFactorySuiteIsPreloaded)
{
    const int id = installPlanted(kToCard1);
    const Snapshot card = snapshotOf(path("/mmc/mmca1"));
    const Snapshot outside = snapshotOf(scratch("outside"));
    const auto [jar, jad] = download({});

    ASSERT_TRUE(manager.preload(jar, jad, AM_Global::Phone, kJavaFolder, 0));

    EXPECT_THAT(indexedIds(), testing::UnorderedElementsAre(500, id));
    EXPECT_THAT(snapshotOf(homeOf(500) + "/rms"), IsEmpty());
    EXPECT_EQ(snapshotOf(path("/mmc/mmca1")), card);
    EXPECT_EQ(snapshotOf(scratch("outside")), outside);
}

INSTANTIATE_TEST_SUITE_P(InRecordStores, HostileData, testing::ValuesIn(kHostiles),
                         [](const auto& test) { return test.param.name; });

/// The saved data of a suite as the Java runtime would have left it: nested, with modes of its
/// own and, when the test may give files away, owned by the runtime's user and group or by root.
struct Entry {
    const char* path; ///< below the suite's directory
    mode_t mode;      ///< a directory when it has S_IFDIR
    uid_t owner;
    gid_t group;
};

constexpr Entry kSavedTree[] = {
    {"rms", S_IFDIR | 0770, 518, 233},
    {"rms/scores.db", 0640, 518, 233},
    {"rms/games", S_IFDIR | 0750, 0, 233},
    {"rms/games/level.db", 0600, 518, 0},
    {"rms/games/saves", S_IFDIR | 0700, 518, 233},
    {"rms/games/saves/slot 1", 0604, 0, 0},
    {"Files/settings.db", 0640, 518, 233},
};

void writeSavedTree(const QString& home)
{
    for (const Entry& entry : kSavedTree) {
        const QString path = home + '/' + entry.path;
        if (S_ISDIR(entry.mode))
            QDir().mkpath(path);
        else
            putFile(path, QByteArray("bytes of ") + entry.path);
        ASSERT_EQ(::chmod(path.toUtf8(), entry.mode & ACCESSPERMS), 0) << entry.path;
        if (isRoot()) {
            ASSERT_EQ(::chown(path.toUtf8(), entry.owner, entry.group), 0) << entry.path;
        }
    }
}

/// One line for each file and directory of the saved data: its path, mode, owner and bytes.
QStringList savedTreeOf(const QString& home)
{
    QStringList paths{home + "/rms"};
    QDirIterator stores(home + "/rms",
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
    while (stores.hasNext())
        paths += stores.next();
    for (const QFileInfo& file : QDir(home + "/Files").entryInfoList({"*.db", "*.idx"}))
        paths += file.filePath();

    QStringList lines;
    for (const QString& path : paths) {
        struct stat status {};
        EXPECT_EQ(::lstat(path.toUtf8(), &status), 0);
        QString line = QDir(home).relativeFilePath(path) + QString(" %1").arg(status.st_mode, 0, 8);
        if (isRoot())
            line += QString(" %1:%2").arg(status.st_uid).arg(status.st_gid);
        if (S_ISREG(status.st_mode))
            line += ' ' + contentOf(path);
        lines += line;
    }
    lines.sort();
    return lines;
}

/// The same tree as the Java runtime's, as it arrives in phone memory from a card.
QStringList asTheRuntimes(QStringList tree)
{
    static const QRegularExpression owner(" \\d+:\\d+");
    for (QString& line : tree)
        line.replace(owner, " 518:233");
    return tree;
}

TEST_F(SavedData, KeepsItsOwnersAndModesThroughUpdatesAndMoves)
{
    int id = install({});
    writeSavedTree(homeOf(id));
    const QStringList original = savedTreeOf(homeOf(id));
    ASSERT_EQ(original.size(), std::size(kSavedTree));

    const struct {
        const char* name;
        std::function<bool()> take;
        QStringList expected;
    } roads[] = {
        {"update on the phone", [&] { return tryInstall({.version = "1.1"}, kToPhone); }, original},
        {"move to the card", [&] { return moveAway(id); }, original},
        {"update on the card", [&] { return tryInstall({.version = "1.2"}, kToCard1); }, original},
        {"move to the phone", [&] { return moveAway(id); }, asTheRuntimes(original)},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(road.take());
        id = indexedIds().value(0);
        EXPECT_EQ(savedTreeOf(homeOf(id)), road.expected);
    }
}

/// A file of saved data that is sparse: the same bytes at its start, deep inside and at its end of
/// 1 TiB, holes in between, as anybody may make in a suite's record stores.
struct SparseFile {
    static constexpr qint64 kSize = qint64{1} << 40;
    static constexpr std::pair<qint64, const char*> kData[] = {
        {0, "head"}, {kSize / 2 + 12345, "middle"}, {kSize - 4, "tail"}};

    static void write(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(kSize));
        for (const auto& [at, bytes] : kData)
            ASSERT_TRUE(file.seek(at) && file.write(bytes) == qint64(qstrlen(bytes)));
    }

    /// Its data, and whether it takes no more room than a few blocks.
    static QString summaryOf(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return "missing";
        QString summary = QString::number(file.size());
        for (const auto& [at, bytes] : kData)
            summary += ' ' + QString::fromLatin1(file.seek(at) ? file.read(qstrlen(bytes)) : "");
        const qint64 taken = qint64(statOf(path).st_blocks) * 512;
        return summary + (taken <= 1024 * 1024 ? " small" : QString(" takes %1").arg(taken));
    }
};

TEST_F(SavedData, KeepsTheHolesOfASparseFileThroughUpdatesAndMoves)
{
    int id = install({});
    SparseFile::write(homeOf(id) + "/rms/huge.db");
    const QString original = SparseFile::summaryOf(homeOf(id) + "/rms/huge.db");
    ASSERT_EQ(original, "1099511627776 head middle tail small");

    const std::pair<const char*, std::function<bool()>> roads[] = {
        {"update on the phone", [&] { return tryInstall({.version = "1.1"}, kToPhone); }},
        {"move to the card", [&] { return moveAway(id); }},
        {"update on the card", [&] { return tryInstall({.version = "1.2"}, kToCard1); }},
        {"move to the phone", [&] { return moveAway(id); }},
    };
    for (const auto& [road, take] : roads) {
        SCOPED_TRACE(road);
        ASSERT_TRUE(take()) << "status " << manager.lastStatus();
        id = indexedIds().value(0);
        EXPECT_EQ(SparseFile::summaryOf(homeOf(id) + "/rms/huge.db"), original);
    }
}

/// What a child gives when it may not mount a file system.
constexpr int kCannotMount = -1000;
/// What it gives when the refused update or move has written into phone memory.
constexpr int kWrittenOnPhone = -1001;

TEST_F(SavedData, ThatThePhoneHasNoRoomForIsRefusedBeforeAByteIsWritten)
{
    SKIP_UNLESS_COPIES_MAY_START_THREADS();
    constexpr qint64 kRoom = qint64{1} << 20;
    const struct {
        const char* name;
        std::function<int(int id)> take; ///< gives 900 when it succeeds
        int refusal;
    } roads[] = {
        {"update onto the phone",
         [&](int) { return tryInstall(kNewVersion, kToPhone) ? 900 : manager.lastStatus(); }, 901},
        {"move to the phone", [&](int id) { return moveAway(id) ? 900 : 0; }, 0},
    };
    for (const auto& [road, take, refusal] : roads) {
        SCOPED_TRACE(road);
        usePhone(road);
        const int id = install({}, kToCard1);
        saveData(id);
        // Real data, more than the phone has room for; the suite itself would fit.
        putFile(homeOf(id) + "/rms/big.db", QByteArray(2 * kRoom, 'x'));
        const QString downloads = path("/diska/.system/java/DownloadApps");
        QDir().mkpath(downloads);

        const ChildRun run = runInChild([&] {
            if (!leaveRoomOnPhone(scratch("small phone"), kRoom))
                return kCannotMount;
            const int result = take(id);
            return QDir(downloads).isEmpty() ? result : kWrittenOnPhone;
        });
        if (run.result == kCannotMount)
            GTEST_SKIP() << "cannot give phone memory a file system of its own";

        EXPECT_EQ(run.result, refusal);
        EXPECT_THAT(indexedIds(), testing::ElementsAre(id));
        EXPECT_TRUE(hasSavedData(id));
    }
}

/// The owner, group and permission bits of a file or directory.
QString ownershipOf(mode_t mode, uid_t owner, gid_t group)
{
    return QString("%1 %2:%3").arg(mode & 07777, 0, 8).arg(owner).arg(group);
}

QString ownershipOf(const QString& path)
{
    const struct stat status = statOf(path);
    return ownershipOf(status.st_mode, status.st_uid, status.st_gid);
}

TEST_F(SavedData, FromACardBecomesTheRuntimesAndNotWritableForOthersOnThePhone)
{
    if (!isRoot())
        GTEST_SKIP() << "only root may give files away";
    // What a prepared card holds, and the owner and mode that phone memory gives it.
    const struct {
        Entry onCard;
        const char* onPhone;
    } cases[] = {
        {{"rms", S_IFDIR | 0777, 1234, 1234}, "775 518:233"},
        {{"rms/scores.db", 06666, 1234, 0}, "664 518:233"},
        {{"rms/games", S_IFDIR | 01770, 518, 5678}, "770 518:233"},
        {{"rms/games/level.db", 0640, 0, 233}, "640 518:233"},
        {{"rms/games/fat.db", 0777, 0, 0}, "775 518:233"},
    };
    const std::pair<const char*, std::function<bool(int id)>> roads[] = {
        {"update onto the phone", [&](int) { return tryInstall(kNewVersion, kToPhone); }},
        {"move to the phone", [&](int id) { return moveAway(id); }},
    };
    for (const auto& [road, take] : roads) {
        SCOPED_TRACE(road);
        usePhone(road);
        const int id = install({}, kToCard1);
        for (const auto& [entry, _] : cases) {
            const QString path = homeOf(id) + '/' + entry.path;
            if (S_ISDIR(entry.mode))
                QDir().mkpath(path);
            else
                putFile(path, "records");
            ASSERT_EQ(::chown(path.toUtf8(), entry.owner, entry.group), 0) << entry.path;
            ASSERT_EQ(::chmod(path.toUtf8(), entry.mode & 07777), 0) << entry.path;
            ASSERT_EQ(ownershipOf(path), ownershipOf(entry.mode, entry.owner, entry.group));
        }

        ASSERT_TRUE(take(id));

        const int copy = indexedIds().value(0);
        ASSERT_LT(copy, 20000);
        for (const auto& [entry, onPhone] : cases)
            EXPECT_EQ(ownershipOf(homeOf(copy) + '/' + entry.path), QString(onPhone)) << entry.path;
    }
}

} // namespace
} // namespace plix::test
