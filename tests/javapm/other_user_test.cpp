// Another user of the phone may write wherever everyone may: the folders of the Java area. Whatever
// they plant, swap or rename there, root writes, reads and changes nothing outside its place, an
// honest suite keeps its saved data, and the next install succeeds.

#include "frontend/hand_over.h"
#include "platform/base/shared_folder.h"
#include "security/domain_manager.h"
#include "storage/file_utils.h"
#include "storage/suite_index.h"
#include "tests/javapm/manager_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gmock/gmock.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <tuple>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plix::test {
namespace {

using testing::IsEmpty;

constexpr uid_t kOtherUser = 4321;

/// The phone has given nearly all its identifiers when the other user starts.
constexpr int kLastPhoneId = 19990;

/// The longest that another user's program keeps at it.
constexpr auto kMaxAttack = std::chrono::seconds(60);

const SuiteBuilder kHonest{.name = "Honest", .baseName = "honest"};

/// A suite whose install extracts icons, which are what a planted link or FIFO would catch.
SuiteBuilder withIcons(const QString& name)
{
    return {.name = name,
            .midlets = {name + ", /icon.png, games.Chess"},
            .attributes = {{"MIDlet-Icon", "/icon.png"}},
            .entries = {{.name = "icon.png", .content = "\x89PNG icon"}},
            .baseName = name.toLower()};
}

/// The folders that another user's program works in, and the file it is after.
struct Places {
    QByteArray victim;
    QByteArray victimFolder;    ///< a folder of root's that only root may enter
    QByteArray securityDir;     ///< where the policy in force and the markers' folder are kept
    QByteArray workFolders;     ///< the parent of the work directories
    QByteArray markers;         ///< the crash markers' folder
    QByteArray jamInfo[2];      ///< of the phone and of memory card 1
    QByteArray downloadApps[2]; ///< the same
};

// What another user's program does. It runs in a copy of a process that may have threads, so it
// only puts paths together and makes system calls, and takes no lock that a thread may have held.

bool isOver(std::chrono::steady_clock::time_point start)
{
    return std::chrono::steady_clock::now() - start > kMaxAttack;
}

QByteArray in(const QByteArray& folder, const char* name)
{
    return folder + '/' + name;
}

/// The identifier that a running transaction is putting in place, from its marker.
int newIdOf(const Places& places)
{
    for (const char* marker : {".installingid", ".updatingid"}) {
        const int fd = ::open(in(places.markers, marker), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            continue;
        char text[16] = {};
        const ssize_t got = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (got == 5 || got == 11)
            return QByteArray(text + got - 5, 5).toInt();
    }
    return -1;
}

/// Keeps making the new suite's folders before root does, and a link to the victim, or a FIFO, at
/// every name of an icon or of saved data that root may be about to create.
void plantInNewSuites(const Places& places, bool fifos)
{
    const auto start = std::chrono::steady_clock::now();
    while (!isOver(start)) {
        const int id = newIdOf(places);
        if (id < 0)
            continue;
        const QByteArray home =
            places.downloadApps[id < 20000 ? 0 : 1] +
            QByteArray("/MIDlet%1").replace("%1", QByteArray::number(id).rightJustified(5, '0'));
        ::mkdir(home, 0777);
        ::mkdir(in(home, "rms"), 0777);
        ::mkdir(in(home, "Files"), 0777);
        for (const char* name : {"Files/suiteicon.png", "Files/MIDlet-1.png", "rms/scores.db"}) {
            if (fifos)
                ::mkfifo(in(home, name), 0666);
            else
                ::symlink(places.victim, in(home, name));
        }
    }
}

/// Keeps putting a FIFO at the name of the new suite's icon, again as soon as root removes it.
void retakeIconNames(const Places& places)
{
    const auto start = std::chrono::steady_clock::now();
    while (!isOver(start)) {
        const int id = newIdOf(places);
        if (id < 0)
            continue;
        const QByteArray icon = places.downloadApps[id < 20000 ? 0 : 1] +
                                QByteArray("/MIDlet%1/Files/suiteicon.png")
                                    .replace("%1", QByteArray::number(id).rightJustified(5, '0'));
        for (int spin = 0; spin < 100000; ++spin)
            ::mkfifo(icon, 0666);
    }
}

/// Keeps swapping the backups of the index and the last identifier for links to the victim.
void swapBackups(const Places& places)
{
    const auto start = std::chrono::steady_clock::now();
    while (!isOver(start)) {
        for (const QByteArray& jamInfo : places.jamInfo) {
            for (const char* backup :
                 {"index_bak", "maxsuiteid_bak", "index_card1_bak", "maxsuiteid_card1_bak"}) {
                ::unlink(in(jamInfo, backup));
                ::symlink(places.victim, in(jamInfo, backup));
            }
        }
    }
}

/// The name of a file of the other user's own in a folder of records.
constexpr char kOwnFile[] = ".mine";
constexpr mode_t kOwnFileMode = 0600;

/// Keeps giving its own file the names of the backups, where root sets a backup's owner and mode.
/// The folders of records are the Java runtime's, who may take away any name in them.
void linkOwnFileAtBackups(const Places& places)
{
    for (const QByteArray& jamInfo : places.jamInfo)
        ::close(::open(in(jamInfo, kOwnFile), O_WRONLY | O_CREAT | O_EXCL, kOwnFileMode));
    const auto start = std::chrono::steady_clock::now();
    while (!isOver(start)) {
        for (const QByteArray& jamInfo : places.jamInfo) {
            for (const char* backup :
                 {"index_bak", "maxsuiteid_bak", "index_card1_bak", "maxsuiteid_card1_bak"}) {
                struct stat found {};
                if (::stat(in(jamInfo, backup), &found) == 0 && found.st_nlink == 1 &&
                    ::unlink(in(jamInfo, backup)) == 0)
                    ::link(in(jamInfo, kOwnFile), in(jamInfo, backup));
            }
        }
    }
}

/// Keeps renaming the markers of a running transaction, and the last-identifier files, into the
/// marker that makes the next transaction finish a removal.
void renameMarkers(const Places& places)
{
    const QByteArray removal = in(places.markers, ".removingid");
    const QByteArray moved[] = {
        in(places.markers, ".updatingid"), in(places.markers, ".installingid"),
        in(places.jamInfo[0], "maxsuiteid"), in(places.jamInfo[1], "maxsuiteid_card1")};
    const auto start = std::chrono::steady_clock::now();
    while (!isOver(start)) {
        for (const QByteArray& from : moved)
            ::rename(from, removal);
    }
}

/// Puts a directory with a file in it at the name of every lock file, removing the lock file first
/// where it may.
void blockLocks(const Places& places)
{
    for (const QByteArray& jamInfo : places.jamInfo) {
        for (const char* lock : {".index.lock", ".maxsuiteid.lock", ".index_card1.lock",
                                 ".maxsuiteid_card1.lock", ".deletenotifylist.lock"}) {
            ::unlink(in(jamInfo, lock));
            ::mkdir(in(jamInfo, lock), 0777);
            ::close(::open(in(in(jamInfo, lock), "x"), O_WRONLY | O_CREAT, 0666));
        }
    }
}

/// Puts its own last identifier, at the end of the range, in place of the phone's, and makes the
/// directories of every identifier that the phone has still to give.
void plantIdentifiers(const Places& places)
{
    const QByteArray own = in(places.jamInfo[0], "mine");
    const int fd = ::open(own, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
        std::ignore = ::write(fd, "19999", 5);
        ::close(fd);
        ::rename(own, in(places.jamInfo[0], "maxsuiteid"));
    }
    for (int id = kLastPhoneId + 1; id <= 19999; ++id)
        ::mkdir(places.downloadApps[0] + "/MIDlet" + QByteArray::number(id).rightJustified(5, '0'),
                0777);
}

/// Puts a link to root's folder at the name of a folder that root makes in a shared place.
std::function<void(const Places&)> linkAt(QByteArray Places::*parent, const char* name)
{
    return [=](const Places& places) { ::symlink(places.victimFolder, in(places.*parent, name)); };
}

/// Makes the folder of the policy in force before root does, as a folder of the other user's own.
void makePolicyFolder(const Places& places)
{
    ::mkdir(in(places.securityDir, ".policy"), 0777);
}

/// When the other user's program does its work.
enum class Timing {
    BeforeTheFirstInstall, ///< the shared folders are still empty
    BeforeTheOperations,
    DuringTheOperations,
};

/// Keeps putting a FIFO and a link to the victim into the folder beside the JAR of every suite
/// that the phone or the card may hold meanwhile, which everyone may write.
void plantBesideJars(const Places& places)
{
    constexpr int kIds[] = {
        500, 501, kLastPhoneId + 1, kLastPhoneId + 2, kLastPhoneId + 3, 20000, 20001, 20002};
    const auto start = std::chrono::steady_clock::now();
    while (!isOver(start)) {
        for (const int id : kIds) {
            const QByteArray files =
                places.downloadApps[id < 20000 ? 0 : 1] +
                QByteArray("/MIDlet%1/Files")
                    .replace("%1", QByteArray::number(id).rightJustified(5, '0'));
            ::mkfifo(in(files, "pipe"), 0666);
            ::symlink(places.victim, in(files, "link"));
        }
    }
}

struct Attack {
    const char* name;
    std::function<void(const Places&)> work;
    Timing timing;
    uid_t user = kOtherUser;
};

const Attack kAttacks[] = {
    {"LinksInNewSuites", [](const Places& places) { plantInNewSuites(places, false); },
     Timing::DuringTheOperations},
    {"FifosInNewSuites", [](const Places& places) { plantInNewSuites(places, true); },
     Timing::DuringTheOperations},
    {"IconNamesRetaken", retakeIconNames, Timing::DuringTheOperations},
    {"BackupsSwappedForLinks", swapBackups, Timing::DuringTheOperations},
    {"RuntimesOwnFileAtBackups", linkOwnFileAtBackups, Timing::DuringTheOperations,
     uqx::kJavaRuntimeUser},
    {"MarkersRenamed", renameMarkers, Timing::DuringTheOperations},
    {"DirectoriesAtLockNames", blockLocks, Timing::BeforeTheOperations},
    {"IdentifiersPlanted", plantIdentifiers, Timing::BeforeTheOperations},
    {"PolicyFolderLinked", linkAt(&Places::securityDir, ".policy"), Timing::BeforeTheFirstInstall},
    {"PolicyFolderOfTheirOwn", makePolicyFolder, Timing::BeforeTheFirstInstall},
    {"MarkersFolderLinked", linkAt(&Places::securityDir, "JAMInfo"), Timing::BeforeTheFirstInstall},
    {"WorkFoldersLinked", linkAt(&Places::workFolders, ".plixtmp"), Timing::BeforeTheFirstInstall},
    {"FifosAndLinksBesideJars", plantBesideJars, Timing::DuringTheOperations},
};

class AnotherUser : public ManagerTest, public testing::WithParamInterface<Attack> {
protected:
    AnotherUser() { dialogs().acceptAll(); }

    [[nodiscard]] Places places() const
    {
        const auto of = [this](const char* phonePath) { return path(phonePath).toUtf8(); };
        return {
            .victim = victim.toUtf8(),
            .victimFolder = victimFolder.toUtf8(),
            .securityDir = of("/uqxlocal/download/java"),
            .workFolders = of("/tmp"),
            .markers = of("/uqxlocal/download/java/JAMInfo"),
            .jamInfo = {of("/diska/.system/java/JAMInfo"), of("/mmc/mmca1/.system/java/JAMInfo")},
            .downloadApps = {of("/diska/.system/java/DownloadApps"),
                             of("/mmc/mmca1/.system/java/DownloadApps")}};
    }

    /// Lets the other user reach the folders that everyone may write, as the phone's programs can.
    void openTheWay() const
    {
        const Places all = places();
        for (const QByteArray& folder :
             {all.jamInfo[0], all.jamInfo[1], all.markers, in(all.workFolders, ".plixtmp")})
            letOthersThrough(folder);
    }

    [[nodiscard]] int honestId() const
    {
        int id = -1;
        J2ME_PLIX_GetSuiteID(kHonest.name, kHonest.vendor, id);
        return id;
    }

    struct Operation {
        const char* what;
        std::function<bool()> run;
    };

    std::vector<Operation> operations()
    {
        return {
            {"install", [this] { return tryInstall(withIcons("Fresh"), kToPhone); }},
            {"install to the card", [this] { return tryInstall(withIcons("Card"), kToCard1); }},
            {"update",
             [this] {
                 SuiteBuilder update = withIcons(kHonest.name);
                 update.version = "2.0";
                 return tryInstall(update, kToPhone);
             }},
            {"move to the card",
             [this] { return manager.moveToCard(honestId(), AM_Global::Card1); }},
            {"move to the phone",
             [this] { return manager.moveToPhone(honestId(), AM_Global::Phone); }},
            {"uninstall", [this] { return manager.uninstall(lastFreshId(), false, 0); }},
            {"send",
             [this] {
                 QString out;
                 return J2ME_JAM_ToQSDJar(honestId(), out) == 0 &&
                        J2ME_PLIX_RmRf(QFileInfo(QFileInfo(out).path()).path()) == 0;
             }},
            {"bundle",
             [this] {
                 QString out;
                 return J2ME_JAM_Compress(honestId(), out) == 0;
             }},
            {"check the policy",
             [] {
                 J2ME_SEC_DomainManager policy;
                 return policy.initiate() == J2ME_SEC_DomainManager::Ok;
             }},
        };
    }

    [[nodiscard]] int lastFreshId() const
    {
        int id = -1;
        J2ME_PLIX_GetSuiteID("Fresh", "Example Games", id);
        return id;
    }

    void expectVictimUntouched() const
    {
        EXPECT_EQ(contentOf(victim), "root's own");
        const struct stat now = statOf(victim);
        EXPECT_EQ(now.st_mode, victimBefore.st_mode);
        EXPECT_EQ(now.st_uid, victimBefore.st_uid);
        EXPECT_EQ(now.st_mtim.tv_nsec, victimBefore.st_mtim.tv_nsec);
        EXPECT_EQ(snapshotOf(victimFolder), victimFolderBefore);
    }

    /// The folders that root makes in the shared places and writes into are its own.
    void expectOwnSharedFolders() const
    {
        const Places all = places();
        for (const QByteArray& folder :
             {in(all.securityDir, ".policy"), all.markers, in(all.workFolders, ".plixtmp")}) {
            SCOPED_TRACE(folder.toStdString());
            struct stat status {};
            ASSERT_EQ(::lstat(folder, &status), 0);
            EXPECT_TRUE(S_ISDIR(status.st_mode));
            EXPECT_NE(status.st_uid, kOtherUser);
        }
        struct stat policy {};
        ASSERT_EQ(::lstat(in(all.securityDir, ".policy"), &policy), 0);
        EXPECT_EQ(policy.st_mode & S_IWOTH, 0U);
    }

    /// A file that only root may read or write, outside the phone.
    const QString victim = putFile(scratch("victim"), "root's own");
    const int victimModeSet = ::chmod(victim.toUtf8(), 0600);
    const struct stat victimBefore = statOf(victim);
    /// A folder that only root may enter, holding files of the names that root writes and removes
    /// in the folders of the policy and of the markers.
    const QString victimFolder = [this] {
        const QString folder = scratch("victims");
        QDir().mkpath(folder);
        ::chmod(folder.toUtf8(), 0700);
        for (const char* name : {".timestamp", ".installingid", "._policy.txt"})
            putFile(folder + '/' + name, "root's own");
        return folder;
    }();
    const Snapshot victimFolderBefore = snapshotOf(victimFolder);
};

TEST_P(AnotherUser, GetsNothingFromTheFoldersThatEveryoneMayWrite)
{
    SKIP_UNLESS_ROOT();
    const Attack& attack = GetParam();
    ASSERT_EQ(victimModeSet, 0);
    openTheWay();
    const Places where = places();
    const auto runAttack = [&] {
        return std::make_unique<ProgramOfAnotherUser>(attack.user, [&] { attack.work(where); });
    };
    if (attack.timing == Timing::BeforeTheFirstInstall) {
        ASSERT_TRUE(runAttack()->finish());
    }
    ASSERT_EQ(install(kHonest), 500);
    saveData(500);
    putFile(path("/diska/.system/java/JAMInfo/maxsuiteid"), QByteArray::number(kLastPhoneId));

    {
        const auto other = attack.timing == Timing::BeforeTheFirstInstall ? nullptr : runAttack();
        if (attack.timing == Timing::BeforeTheOperations) {
            ASSERT_TRUE(other->finish());
        }
        for (const Operation& operation : operations()) {
            SCOPED_TRACE(operation.what);
            EXPECT_TRUE(operation.run()) << "status " << manager.lastStatus();
            expectVictimUntouched();
            EXPECT_TRUE(hasSavedData(honestId()));
        }
    }

    EXPECT_TRUE(tryInstall(withIcons("Next"), kToPhone)) << "status " << manager.lastStatus();
    EXPECT_TRUE(hasSavedData(honestId()));
    expectVictimUntouched();
    expectOwnSharedFolders();
    for (const QByteArray& jamInfo : places().jamInfo) {
        struct stat own {};
        if (::lstat(in(jamInfo, kOwnFile), &own) == 0) {
            EXPECT_EQ(own.st_uid, attack.user);
            EXPECT_EQ(own.st_mode & ALLPERMS, kOwnFileMode);
        }
    }
    takePromptTexts();
}

INSTANTIATE_TEST_SUITE_P(Each, AnotherUser, testing::ValuesIn(kAttacks),
                         [](const auto& info) { return std::string(info.param.name); });

/// The lock files below the tops.
QStringList lockFilesBelow(const QStringList& tops)
{
    QStringList found;
    for (const QString& top : tops) {
        QDirIterator locks(top, {".*.lock"}, QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (locks.hasNext())
            found.append(locks.next());
    }
    return found;
}

// Where the kernel lets anyone link any file, another user can give one of root's files a second
// name in a folder that everyone may write. Such a name is none of ours, whoever owns the file.
using SecondName = AnotherUser;

TEST_F(SecondName, OfRootsFileAtOurNamesLeavesTheFileAlone)
{
    const QStringList area{path("/diska/.system/java"), path("/mmc/mmca1/.system/java"),
                           path("/uqxlocal/download/java")};
    ASSERT_EQ(::chmod(victim.toUtf8(), 0644), 0);
    ASSERT_EQ(install(kHonest), 500);
    ASSERT_EQ(install(withIcons("Card"), kToCard1), 20000);
    const QStringList locks = lockFilesBelow(area);
    ASSERT_FALSE(locks.isEmpty());
    for (const QString& lock : locks) {
        ASSERT_EQ(::unlink(lock.toUtf8()), 0);
        ASSERT_EQ(::link(victim.toUtf8(), lock.toUtf8()), 0) << lock.toStdString();
    }
    const struct stat before = statOf(victim);

    for (const Operation& operation : operations()) {
        SCOPED_TRACE(operation.what);
        EXPECT_TRUE(operation.run()) << "status " << manager.lastStatus();
        EXPECT_EQ(contentOf(victim), "root's own");
        EXPECT_EQ(statOf(victim).st_mode, before.st_mode);
        EXPECT_EQ(statOf(victim).st_gid, before.st_gid);
    }
    takePromptTexts();
}

/// The folders below the tops that everyone may write, and those of them without the sticky bit.
struct OpenFolders {
    QStringList all;
    QStringList unsticky;
};

OpenFolders openFoldersBelow(const QStringList& tops)
{
    OpenFolders found;
    for (const QString& top : tops) {
        QDirIterator folders(top,
                             QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                             QDirIterator::Subdirectories);
        while (folders.hasNext()) {
            const QString folder = folders.next();
            const mode_t mode = statOf(folder).st_mode;
            if (mode & S_IWOTH)
                found.all.append(folder);
            if ((mode & S_IWOTH) && !(mode & S_ISVTX))
                found.unsticky.append(folder);
        }
    }
    return found;
}

using JavaArea = ManagerTest;

TEST_F(JavaArea, EveryFolderThatEveryoneMayWriteIsSticky)
{
    dialogs().acceptAll();
    const QStringList area{path("/diska/.system/java"), path("/mmc/mmca1/.system/java"),
                           path("/uqxlocal/download/java")};
    install(kHonest);
    install(withIcons("Card"), kToCard1);
    QString out;
    ASSERT_EQ(J2ME_JAM_Compress(500, out), 0); // opens "Files" to everyone
    EXPECT_THAT(openFoldersBelow(area).unsticky, IsEmpty());

    // A phone made before: the same folders, open to everyone without the sticky bit.
    const QStringList open = openFoldersBelow(area).all;
    ASSERT_FALSE(open.isEmpty());
    for (const QString& folder : open)
        ASSERT_EQ(::chmod(folder.toUtf8(), statOf(folder).st_mode & ACCESSPERMS), 0);
    EXPECT_TRUE(manager.uninstall(20000, false, 0));
    EXPECT_THAT(openFoldersBelow(area).unsticky, IsEmpty());
    takePromptTexts();
}

} // namespace
} // namespace plix::test
