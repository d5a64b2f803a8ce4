/*
 * Exercises the storage utilities that copy files, make, sweep, remove, measure and search
 * directories, run commands and compare versions. Most cases build files with putFile, call one
 * utility and check its status, often along with a Snapshot of the tree from before and after the
 * call. The fault cases repeat one call and disturb its first file operation, then its second, and
 * so on, until an empty description tells that the run ended undisturbed. Checks that need root,
 * mounts or fault injection are skipped or narrowed where the process cannot have them.
 */
#include "platform/toolkit/progress_dialog.h"
#include "storage/file_utils.h"
#include "storage/version.h"
#include "tests/storage/storage_test.h"
#include "tests/support/child_process.h"
#include "tests/support/fault_injection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <tuple>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plix::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

using Copy = StorageTest;
using Tree = StorageTest;
using Command = StorageTest;

int copy(const QString& from, const QString& to)
{
    return J2ME_PLIX_CopyFile(from.toUtf8(), to.toUtf8());
}

TEST_F(Copy, ReplacesTheWholeDestination)
{
    // Longer than the sources below and not reset between rounds, so a copy that failed to cut off
    // the old content would leave a tail.
    const QString target = putFile(path("/to \"é\""), QByteArray(20000, 'x'));
    for (const int size : {10000, 4096, 0}) {
        QByteArray content;
        while (content.size() < size)
            content += static_cast<char>(content.size() % 251);
        EXPECT_EQ(copy(putFile(path("/from 'à'"), content), target), 0);
        EXPECT_EQ(contentOf(target), content);
    }
}

TEST_F(Copy, TakesNamesThatAreNotUtf8AsTheyAre)
{
    const QByteArray latin1 = scratch("caf").toUtf8() + '\xE9';
    const auto cleanUp = qScopeGuard([&latin1] { ::unlink(latin1); }); // Qt cannot name it
    EXPECT_EQ(J2ME_PLIX_CopyFile(putFile(scratch("from"), "content").toUtf8(), latin1), 0);
    EXPECT_EQ(::access(latin1, F_OK), 0);
    EXPECT_EQ(J2ME_PLIX_CopyFile(latin1, scratch("back").toUtf8()), 0);
    EXPECT_EQ(contentOf(scratch("back")), "content");
}

TEST_F(Copy, FailsWithoutHarmOnAnythingButTwoDifferentFiles)
{
    const QString file = putFile(path("/d/file"), "content");
    const QString other = putFile(path("/d/other"), "other");
    ASSERT_TRUE(QFile::link(other, path("/d/link")));
    ASSERT_EQ(::mkfifo(path("/d/fifo").toUtf8(), 0600), 0);
    const Snapshot before = snapshotOf(path("/d"));

    // Opening a fifo for reading normally waits for a writer, so a careless open would hang here
    // instead of giving -2.
    for (const char* source : {"/d/missing", "/d", "/d/fifo"})
        EXPECT_EQ(copy(path(source), other), -2) << source;
    // A missing parent is not created, a link is not followed to the file it names, and /d/./file
    // is the source under another spelling, which would be emptied if it were truncated as a
    // target.
    for (const char* target : {"/d/missing/file", "/d", "/d/fifo", "/d/link", "/d/./file"})
        EXPECT_EQ(copy(file, path(target)), -2) << target;
    EXPECT_EQ(copy(file, "/dev/full"), -2);
    EXPECT_THAT(changesBetween(before, snapshotOf(path("/d"))), IsEmpty());
}

TEST_F(Copy, ReadsThroughALinkOnlyAtTheSourceItselfOrWhereNobodyElseMayWrite)
{
    const QString real = putFile(scratch("real/file"), "content");
    const QString open = scratch("open");
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_EQ(::chmod(open.toUtf8(), 01777), 0);
    ASSERT_TRUE(QFile::link(scratch("real"), open + "/folder"));
    ASSERT_TRUE(QFile::link(scratch("real"), scratch("own")));
    ASSERT_TRUE(QFile::link(real, scratch("file")));
    const struct {
        QString source;
        int status;
    } kCases[] = {
        {scratch("file"), 0},              // the file itself is a link
        {scratch("own/file"), 0},          // a link that only we could have made
        {scratch("open/../real/file"), 0}, // named up and down again
        {open + "/folder/file", -2},       // a link in a folder that everyone may write
    };
    for (const auto& [source, status] : kCases) {
        SCOPED_TRACE(source.toStdString());
        EXPECT_EQ(copy(source, scratch("copy")), status);
        EXPECT_EQ(QFile::exists(scratch("copy")), status == 0);
        QFile::remove(scratch("copy"));
    }
}

TEST_F(Copy, ReportsEveryFaultUpToTheClose)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    const QString source = putFile(scratch("from"), QByteArray(5000, 'x'));
    QStringList faults;
    do {
        int result = 1;
        // The number of faults so far selects the next operation: 1 on the first round, 2 on the
        // second. An empty description means that the copy ended before reaching it, and only then
        // is 0 expected.
        faults << failFileOperation(static_cast<int>(faults.size()) + 1,
                                    [&] { result = copy(source, scratch("to")); });
        EXPECT_EQ(result, faults.last().isEmpty() ? 0 : -2) << qPrintable(faults.last());
    } while (!faults.last().isEmpty());
    // Proves that the rounds got as far as a failing close, which the check above required to be
    // reported as -2.
    EXPECT_THAT(faults.join('\n').toStdString(), testing::HasSubstr("close"));
}

TEST_F(Copy, MovesTheProgressTwicePerBlockAndLeavesItAtTheEnd)
{
    const auto stepsFor = [this](int size, int start, int end) {
        const QString source = putFile(scratch("from"), QByteArray(size, 'x'));
        UProgressDlg dialog("Copying", "", 100);
        QList<int> steps;
        // Queued, so that a step shows only when the copy lets the GUI run.
        QObject::connect(
            &dialog, &UProgressDlg::progressChanged, &dialog, [&steps](int step) { steps << step; },
            Qt::QueuedConnection);
        EXPECT_EQ(J2ME_PLIX_CopyFile(source.toUtf8(), scratch("to").toUtf8(), &dialog, start, end),
                  0);
        return steps;
    };
    // Three blocks would make six moves, 5 to 10, but the end value of 8 stops them.
    EXPECT_THAT(stepsFor(3 * 4096, 5, 8), ElementsAre(5, 6, 7, 8));
    // 4097 bytes are two blocks of at most 4096 with two moves each, 10 to 13; one jump to 50
    // covers the rest.
    EXPECT_THAT(stepsFor(4097, 10, 50), ElementsAre(10, 11, 12, 13, 50));
    EXPECT_THAT(stepsFor(0, 10, 50), ElementsAre(50));
    EXPECT_THAT(stepsFor(4097, 8, 8), IsEmpty());
}

TEST_F(Tree, NewDirectoriesAreStickyAndOpenToAllAndExistingOnesUntouched)
{
    ASSERT_EQ(::mkdir(path("/a").toUtf8(), 0700), 0);
    // This mask would cut a plain mkdir with 0777 down to 0700, so the modes below show that it is
    // not left to decide. It belongs to the whole process, hence the guard.
    const auto restoreMask = qScopeGuard([mask = ::umask(077)] { ::umask(mask); });
    EXPECT_EQ(J2ME_PLIX_EnsureDir(path("/a/b é/c/")), 0);
    EXPECT_EQ(J2ME_PLIX_EnsureDir(path("/a")), 0);

    EXPECT_EQ(statOf(path("/a")).st_mode, S_IFDIR | 0700U);
    for (const char* made : {"/a/b é", "/a/b é/c"}) {
        const struct stat status = statOf(path(made));
        EXPECT_EQ(status.st_mode, S_IFDIR | S_ISVTX | 0777U) << made;
        if (::geteuid() == 0) {
            EXPECT_EQ(std::tie(status.st_uid, status.st_gid), std::tuple(518U, 233U)) << made;
        }
    }

    const QString file = putFile(path("/a/file"), "");
    EXPECT_EQ(J2ME_PLIX_EnsureDir(file), -2);
    EXPECT_EQ(J2ME_PLIX_EnsureDir(file + "/below"), -2);
}

// Folders that everyone may write, made before they got the sticky bit, get it; a directory that
// someone else put into one is not used.
TEST_F(Tree, SharedFoldersBecomeStickyAndOnlyTheirOwnDirectoriesAreUsed)
{
    const QByteArray shared = path("/old").toUtf8();
    ASSERT_EQ(::mkdir(shared, 0777), 0);
    ASSERT_EQ(::chmod(shared, 0777), 0);
    EXPECT_EQ(J2ME_PLIX_EnsureDir(path("/old/new")), 0);
    EXPECT_EQ(statOf(path("/old")).st_mode, S_IFDIR | S_ISVTX | 0777U);

    if (::geteuid() != 0)
        return;
    constexpr uid_t kOtherUser = 4321;
    const auto plant = [&](const QString& directory) {
        putFile(path(directory + "/trap"), "theirs");
        for (const QString& entry : {directory, directory + "/trap"})
            ASSERT_EQ(::chown(path(entry).toUtf8(), kOtherUser, kOtherUser), 0);
    };
    plant("/old/planted");
    plant("/private/kept"); // not in a folder that everyone may write
    EXPECT_EQ(J2ME_PLIX_EnsureDir(path("/old/planted/below")), 0);
    EXPECT_EQ(J2ME_PLIX_EnsureDir(path("/private/kept/below")), 0);

    // In the shared folder the planted directory has given way to a fresh one without the trap; in
    // the private folder the foreign one stays with its content.
    EXPECT_EQ(statOf(path("/old/planted")).st_uid, 518U);
    EXPECT_FALSE(QFile::exists(path("/old/planted/trap")));
    EXPECT_EQ(statOf(path("/private/kept")).st_uid, kOtherUser);
    EXPECT_EQ(contentOf(path("/private/kept/trap")), "theirs");
}

/// What makers and removers of directories staged in the folder, by name.
QStringList stagingIn(const QString& dir)
{
    return QDir(dir).entryList({".made-*", ".removed-*"}, QDir::AllEntries | QDir::Hidden |
                                                              QDir::System | QDir::NoDotAndDotDot);
}

// A directory is made under a name of its own and renamed into place: what a cut leaves on the
// way, the next maker of a directory there sweeps.
TEST_F(Tree, WhatACutMakerStagedTheNextOneSweeps)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    int cuts = 0;
    for (;; ++cuts) {
        const QString dir = path(QString("/cut%1").arg(cuts));
        ASSERT_TRUE(QDir().mkpath(dir));
        const Fault cut = cutPowerAtFileOperation(
            cuts + 1, [&] { std::ignore = J2ME_PLIX_EnsureDir(dir + "/a/b"); });
        if (cut.isEmpty())
            break;
        SCOPED_TRACE(cut.toStdString());
        EXPECT_EQ(J2ME_PLIX_EnsureDir(dir + "/a/b"), 0);
        EXPECT_THAT(stagingIn(dir) + stagingIn(dir + "/a"), IsEmpty());
    }
    // An injector that never cut would end the loop at once and pass; this demands at least four
    // cuts.
    EXPECT_GT(cuts, 3);
}

TEST_F(Tree, OnlyOurOwnStagedDirectoriesAndSetAsideEntriesAreSwept)
{
    struct Planted {
        const char* name;
        bool isDirectory;
        bool isOthers;
        bool isSwept;
    };
    // Prefix, suffix, kind and owner must all fit. 1f and 2e pass as suffixes, xyz and an empty
    // one do not; a file is swept under .removed- but not under .made-; an entry of another user
    // stays under either prefix.
    constexpr Planted kPlanted[] = {
        {".made-1f", true, false, true},
        {".removed-2e", true, false, true},
        {".removed-3d", false, false, true},
        {".made-4c", false, false, false}, // a file made in place, not a directory
        {".made-5b", true, true, false},
        {".removed-6a", false, true, false},
        {".made-xyz", true, false, false},
        {".made-", true, false, false},
    };
    constexpr uid_t kOtherUser = 4321;
    const QString dir = path("/folder");
    for (const Planted& entry : kPlanted) {
        if (entry.isOthers && ::geteuid() != 0)
            continue;
        putFile(dir + '/' + entry.name + (entry.isDirectory ? "/inside" : ""), "");
        if (entry.isOthers) {
            ASSERT_EQ(::chown(QString(dir + '/' + entry.name).toUtf8(), kOtherUser, kOtherUser), 0);
        }
    }
    EXPECT_EQ(J2ME_PLIX_EnsureDir(dir + "/new"), 0);
    for (const Planted& entry : kPlanted) {
        if (!entry.isOthers || ::geteuid() == 0) {
            EXPECT_EQ(QFileInfo::exists(dir + '/' + entry.name), !entry.isSwept) << entry.name;
        }
    }
}

// A folder of hundreds of suites is listed once; what appears in it afterwards is still swept, also
// when a copy of this process makes directories meanwhile.
TEST_F(Tree, ALargeFolderIsSweptOfWhatAppearsInItAfterItWasListed)
{
    constexpr int kSuites = 100;
    const QString folder = path("/large");
    const QString other = path("/other");
    for (int suite = 0; suite < kSuites; ++suite) {
        ASSERT_TRUE(QDir().mkpath(folder + "/MIDlet" + QString::number(suite)));
        ASSERT_TRUE(QDir().mkpath(other + "/MIDlet" + QString::number(suite)));
    }
    ASSERT_EQ(J2ME_PLIX_EnsureDir(folder + "/first"), 0);
    ASSERT_EQ(J2ME_PLIX_EnsureDir(other + "/first"), 0);

    // Three ways for an entry to appear: a directory made here, a file created here, and a file
    // renamed in from elsewhere, which inotify reports as a move and not as a creation.
    ASSERT_TRUE(QDir().mkpath(folder + "/.made-1f/inside"));
    putFile(folder + "/.removed-2e", "");
    ASSERT_TRUE(QDir().rename(putFile(path("/.removed-3d"), ""), folder + "/.removed-3d"));
    EXPECT_EQ(J2ME_PLIX_EnsureDir(folder + "/second"), 0);
    EXPECT_THAT(stagingIn(folder), IsEmpty());

    // The entry appears before the fork, and an inotify descriptor shares its queue across one. If
    // the copy of the process used up the pending changes, the parent would not learn of this
    // entry and the call for third would miss it. The child works in the other folder, so it does
    // not sweep this one itself.
    ASSERT_TRUE(QDir().mkpath(folder + "/.made-4c"));
    const pid_t copy = fork();
    if (copy == 0)
        _exit(J2ME_PLIX_EnsureDir(other + "/second") == 0 ? 0 : 1);
    int status = -1;
    ASSERT_EQ(waitpid(copy, &status, 0), copy);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(J2ME_PLIX_EnsureDir(folder + "/third"), 0);
    EXPECT_THAT(stagingIn(folder), IsEmpty());

    // More changes than the kernel keeps count of: what came after them is swept all the same.
    const int kept = contentOf("/proc/sys/fs/inotify/max_queued_events").trimmed().toInt();
    if (kept <= 0 || kept > 1 << 17)
        GTEST_SKIP() << "the kernel's count of changes cannot be exceeded here";
    // Each round uses a new name, since inotify merges identical events that follow each other.
    // Running to kept inclusive makes one round more than the queue holds, so it overflows even if
    // only one kind of change is watched.
    for (int name = 0; name <= kept; ++name) {
        const QByteArray passing = (folder + "/passing" + QString::number(name)).toUtf8();
        ASSERT_EQ(::close(::creat(passing, S_IRUSR)), 0);
        ASSERT_EQ(::unlink(passing), 0);
    }
    // While its queue is full the kernel drops new events, so nothing announces this entry by
    // name; it takes a new listing to find it.
    ASSERT_TRUE(QDir().mkpath(folder + "/.made-5a"));
    EXPECT_EQ(J2ME_PLIX_EnsureDir(folder + "/fourth"), 0);
    EXPECT_THAT(stagingIn(folder), IsEmpty());
}

// Another card put in where one was taken out may give its folders the numbers that the first
// one's had: the first card's large folder stops being watched when it goes, and the new one's is
// listed whole.
TEST_F(Tree, ALargeFolderOnACardPutInForAnotherIsListedWhole)
{
    const QString card = path("/card");
    const QString folder = card + "/large";
    const auto putCardIn = [&] {
        if (::mount("tmpfs", card.toUtf8(), "tmpfs", 0, "size=4m") != 0)
            return false;
        for (int suite = 0; suite < 100; ++suite) {
            if (!QDir().mkpath(folder + "/MIDlet" + QString::number(suite)))
                return false;
        }
        return true;
    };
    const int swept =
        runInChild([&] {
            // The order counts: the child first gets a mount namespace of its own, then makes its
            // mounts private, as a shared root would pass them on to other namespaces. Both must
            // come before the first card goes in.
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                !QDir().mkpath(card) || !putCardIn())
                return -1;
            // umount fails while a file or directory on the card is held open, so this also shows
            // that the utility keeps none open after its first call. The staged entry is on the
            // second card before the utility looks at it.
            if (J2ME_PLIX_EnsureDir(folder + "/first") != 0 || ::umount(card.toUtf8()) != 0 ||
                !putCardIn() || !QDir().mkpath(folder + "/.made-1f"))
                return 0;
            return int(J2ME_PLIX_EnsureDir(folder + "/second") == 0 && stagingIn(folder).isEmpty());
        }).result;
    if (swept < 0)
        GTEST_SKIP() << "this process may not mount a file system";
    EXPECT_EQ(swept, 1);
}

// What a sweep of a large folder could not remove, a later sweep tries again, as it would in a
// folder that is listed each time.
TEST_F(Tree, WhatASweepOfALargeFolderCouldNotRemoveIsSweptLater)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    const QString folder = path("/large");
    for (int suite = 0; suite < 100; ++suite)
        ASSERT_TRUE(QDir().mkpath(folder + "/MIDlet" + QString::number(suite)));
    ASSERT_EQ(J2ME_PLIX_EnsureDir(folder + "/first"), 0);

    putFile(folder + "/.removed-2e", "");
    const Fault fault = failFileOperationOf(
        Operations::Removals, 1, [&] { EXPECT_EQ(J2ME_PLIX_EnsureDir(folder + "/second"), 0); });
    ASSERT_FALSE(fault.isEmpty());
    ASSERT_THAT(stagingIn(folder), ElementsAre(".removed-2e"));
    // Nothing has changed the entry since the failed removal, so no new event announces it; it
    // must have been remembered or be found by listing again.
    EXPECT_EQ(J2ME_PLIX_EnsureDir(folder + "/third"), 0);
    EXPECT_THAT(stagingIn(folder), IsEmpty());
}

TEST_F(Tree, RemovalTakesExactlyTheNamedPath)
{
    putFile(path("/d/a/kept"), "1");
    const Snapshot before = snapshotOf(path("/d"));
    const auto goBack = qScopeGuard([from = QDir::currentPath()] { QDir::setCurrent(from); });
    ASSERT_TRUE(QDir::setCurrent(path("/d")));

    // Split at its space, the first name would take a, and an expanded * would take everything;
    // the others would be read as shell syntax or as options.
    for (const QString name : {"a b", "'a' \"é\"; $(a)", "*", "--help", "-v"}) {
        putFile(name + "/deep/file", "2");
        ASSERT_TRUE(QFile::link(path("/d/a"), name + "/link"));
        EXPECT_EQ(J2ME_PLIX_RmRf(name), 0);
    }
    EXPECT_EQ(J2ME_PLIX_RmRf("missing"), 0);
    EXPECT_EQ(J2ME_PLIX_RmRf(""), 0);
    EXPECT_EQ(J2ME_PLIX_RmRf("a/."), -2);
    // As a C string this name ends at the zero and would read as a, which exists and has to stay.
    EXPECT_EQ(J2ME_PLIX_RmRf(QString("a") + QChar(0) + "b"), -2);
    EXPECT_THAT(changesBetween(before, snapshotOf(path("/d"))), IsEmpty());
}

// Below a device's mount point, a link at any level could lead root to a folder elsewhere.
TEST_F(Tree, NoUtilityWritesOrRemovesThroughALinkBelowADevice)
{
    const QString victim = scratch("victim");
    // The victim repeats the card's layout below .system, so at whichever level the link stands,
    // following it would lead the suite's path to this file.
    const QString kept = putFile(victim + "/java/DownloadApps/MIDlet20000/Files/game.jar", "kept");
    const QString source = putFile(scratch("source"), "new");
    const QString suite = onCard1("DownloadApps/MIDlet20000");
    const std::pair<QString, QString> links[] = {
        {path("/mmc/mmca1/.system"), victim},
        {path("/mmc/mmca1/.system/java"), victim + "/java"},
        {onCard1("DownloadApps"), victim + "/java/DownloadApps"},
        {suite, victim + "/java/DownloadApps/MIDlet20000"},
        {suite + "/Files", victim + "/java/DownloadApps/MIDlet20000/Files"},
    };
    for (const auto& [link, target] : links) {
        SCOPED_TRACE(link.toStdString());
        QDir(path("/mmc/mmca1")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
        ASSERT_TRUE(QFile::link(target, link));
        const Snapshot before = snapshotOf(victim);

        // These four calls come before the removal of Files, which in the last row takes the link
        // itself away.
        EXPECT_EQ(J2ME_PLIX_RmRf(suite + "/Files/game.jar"), -2);
        EXPECT_EQ(J2ME_PLIX_EnsureDir(suite + "/Files/new/deeper"), -2);
        EXPECT_EQ(copy(source, suite + "/Files/game.jar"), -2);
        EXPECT_EQ(copy(source, suite + "/Files/other.jar"), -2);
        // A link that is itself the path goes, and nothing of what it leads to.
        EXPECT_EQ(J2ME_PLIX_RmRf(suite + "/Files"), link == suite + "/Files" ? 0 : -2);
        EXPECT_EQ(snapshotOf(victim), before);
    }
    EXPECT_EQ(contentOf(kept), "kept");
}

TEST_F(Tree, SizeCountsVisibleFilesAndDirectoriesButFollowsNoDirectoryLink)
{
    const QString file = putFile(path("/d/é"), QByteArray(100, 'x'));
    putFile(path("/d/sub/b"), QByteArray(20, 'x'));
    putFile(path("/d/.hidden"), "xxx");
    putFile(path("/d/.private/c"), "xxxx");
    ASSERT_TRUE(QFile::link(file, path("/d/sub/file link")));
    ASSERT_TRUE(QFile::link(path("/d"), path("/d/sub/loop")));

    // 100 for é, 20 for b and 100 again for the link to é make 220; the two visible directories
    // add their own sizes. The hidden 3 and 4 bytes and the loop add nothing.
    EXPECT_EQ(J2ME_PLIX_GetFolderSize(path("/d")),
              220 + statOf(path("/d")).st_size + statOf(path("/d/sub")).st_size);
    EXPECT_EQ(J2ME_PLIX_GetFolderSize(file), 100U);
    EXPECT_EQ(J2ME_PLIX_GetFolderSize(path("/missing")), 0U);

    // 3 GiB count twice, once for the file and once for the link to it. 6 GiB do not fit in 32
    // bits and would wrap to about 2 GiB, so the sum has to stop at UINT_MAX.
    ASSERT_TRUE(QFile::resize(file, qint64{3} << 30));
    EXPECT_EQ(J2ME_PLIX_GetFolderSize(path("/d")), UINT_MAX);
}

TEST_F(Tree, SearchListsFilesBeforeSubdirectoriesAndFollowsNoDirectoryLink)
{
    // Listed in the order of the search: the files of a folder, then its subdirectories one after
    // another. B.JAD matches in spite of its case, and c.jad, a directory, is entered but not
    // reported itself.
    const QStringList matches = {"a.jad",        "B.JAD",   "é.jad",
                                 "a/deep/x.jad", "B/y.jad", "c.jad/z.jad"};
    QStringList expected{"kept"};
    for (const QString& name : matches)
        expected << putFile(path("/d/" + name), "");
    for (const QString name : {"a.jar", "a.jad.old", ".h.jad", ".hidden/h.jad"})
        putFile(path("/d/" + name), "");
    ASSERT_TRUE(QFile::link(path("/d"), path("/d/a/loop")));

    for (const char* dir : {"/d", "/d/"}) {
        QStringList found{"kept"};
        J2ME_PLIX_SearchFiles(path(dir), "*.ja?", found);
        EXPECT_EQ(found.removeAll(path("/d/a.jar")), 1);
        J2ME_PLIX_SearchFiles(path("/missing"), "*", found);
        J2ME_PLIX_SearchFiles("", "*", found);
        EXPECT_EQ(found, expected);
    }
}

TEST_F(Command, GivesTheRawWaitStatus)
{
    // The status is the one that waitpid gives: the exit code sits in the second byte, so exit 3
    // reads 768, and a deadly signal sits in the low bits, so SIGKILL reads 9.
    EXPECT_EQ(J2ME_PLIX_StatusSystem({"true"}), 0);
    EXPECT_EQ(J2ME_PLIX_StatusSystem({"sh", "-c", "exit 3"}), 3 << 8);
    EXPECT_EQ(J2ME_PLIX_StatusSystem({"sh", "-c", "kill -KILL $$"}), SIGKILL);
    EXPECT_EQ(J2ME_PLIX_StatusSystem({"no such program"}), 127 << 8);
    EXPECT_EQ(J2ME_PLIX_StatusSystem({}), -1);
    EXPECT_EQ(J2ME_PLIX_StatusSystem({""}), -1);
}

TEST_F(Command, GetsItsArgumentsAndTheEnvironmentUnchanged)
{
    // sh -c takes the first argument after the script as $0, so that one names the output file and
    // the rest are "$@". printf repeats its format for each argument, so the empty one must appear
    // as []; a second pass through a shell would show as an expanded $HOME.
    EXPECT_EQ(J2ME_PLIX_StatusSystem({"sh", "-c", R"(printf '[%s]' "$UQX_ROOT" "$@" > "$0")",
                                      scratch("out"), "a b", "", "$HOME; '*' \"é\""}),
              0);
    EXPECT_EQ(contentOf(scratch("out")), '[' + root().toUtf8() + "][a b][][$HOME; '*' \"é\"]");
}

TEST_F(Command, IsWaitedForWhateverTheHostDoesWithSignals)
{
    // Without SA_RESTART, the child's signal interrupts the wait.
    struct sigaction interrupt {};
    struct sigaction previous {};
    interrupt.sa_handler = [](int) {};
    ::sigaction(SIGUSR1, &interrupt, &previous);
    // While SIGCHLD is ignored the kernel discards the status of children and waitpid ends with
    // ECHILD, so the utility has to deal with this setting to get the 3.
    const auto childHandler = std::signal(SIGCHLD, SIG_IGN);

    // The first sleep lets the host reach its wait before the signal comes; the second keeps the
    // child alive after it, so giving up at the interruption would lose the exit code.
    EXPECT_EQ(
        J2ME_PLIX_StatusSystem({"sh", "-c", "sleep .05; kill -USR1 $PPID; sleep .05; exit 3"}),
        3 << 8);

    // signal returns the setting it replaces, so this restores the old handler and also checks
    // that the utility left SIG_IGN in place.
    EXPECT_EQ(std::signal(SIGCHLD, childHandler), SIG_IGN);
    ::sigaction(SIGUSR1, &previous, nullptr);
}

TEST(Version, IsComparedNumberByNumberAndThenByLength)
{
    // 1.10 is above 1.9 because parts are compared as numbers. A part that is no number counts as
    // 0, an empty part between dots is passed over, so 1..2 equals 1.02, and the empty version has
    // no parts and is shorter than 0.
    const std::tuple<const char*, const char*, int> cases[] = {
        {"1.0", "1.0", 0}, {"1.0.1", "1.0", 1}, {"1.0", "1.0.0", -1}, {"1.10", "1.9", 1},
        {"2", "1.9.9", 1}, {"2.a", "2.0", 0},   {"1..2", "1.02", 0},  {"", "0", -1}};
    for (const auto& [a, b, order] : cases) {
        EXPECT_EQ(J2ME_PLIX_CompareVersion(a, b), order) << a << " against " << b;
        EXPECT_EQ(J2ME_PLIX_CompareVersion(b, a), -order) << b << " against " << a;
    }
}

} // namespace
} // namespace plix::test
