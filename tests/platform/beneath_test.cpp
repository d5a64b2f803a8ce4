/*
 * Runs the uqx file functions against real directories, links, FIFOs, modes and inode numbers, and
 * checks both what they return and what is left on disk. A test builds its starting state with
 * putFile(), chmod(), symlink() or chown(), makes the call, then compares contents, modes, inodes
 * or directory listings. Some tests make one flush fail or cut the power at a chosen operation to
 * see which state survives. The lock tests fork child processes, because a lock held by this
 * process has to be tried from another one. Cases that need a second owner run as root only.
 */
#include "platform/base/beneath.h"
#include "platform/base/file_lock.h"
#include "platform/base/shared_folder.h"
#include "platform/base/unique_fd.h"
#include "platform/base/whole_file.h"
#include "tests/support/fault_injection.h"
#include "tests/support/phone_test.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string_view>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plix::test {
namespace {

using Beneath = PhoneTest;

/// Replaces a directory of the phone by a link to a folder outside it.
void plantLink(const QString& directory, const QString& target)
{
    // symlink() fails when the name already exists, so the directory has to go first. The helper
    // returns void because a fatal gtest assertion leaves the function with a plain return.
    ASSERT_TRUE(QDir(directory).removeRecursively());
    ASSERT_EQ(::symlink(target.toUtf8().constData(), directory.toUtf8().constData()), 0);
}

// For each row a file is written at its proper place, one directory above it is swapped for a
// link, and then opening, replacing, loading and locking must all refuse. The victim's snapshot
// catches a call that refuses but has written something beyond the link first.
TEST_F(Beneath, NoLevelBelowTheMountPointMayBeALink)
{
    struct Case {
        const char* level; ///< replaced by a link to the victim folder
        const char* file;  ///< what is then read, written and locked
    };
    // The first three rows put the link at each level in turn, down to the file's own directory.
    // In the last one the victim has no index_card1, so a write that followed the link would add a
    // new file there.
    constexpr Case kCases[] = {
        {"/diska/.system", "/diska/.system/java/JAMInfo/index"},
        {"/diska/.system/java", "/diska/.system/java/JAMInfo/index"},
        {"/diska/.system/java/JAMInfo", "/diska/.system/java/JAMInfo/index"},
        {"/mmc/mmca1/.system/java/JAMInfo", "/mmc/mmca1/.system/java/JAMInfo/index_card1"},
    };
    for (const Case& row : kCases) {
        SCOPED_TRACE(row.level);
        // Each row gets a phone and a victim folder of its own, since the planted link would spoil
        // the tree for the next row. "/diska/.system" gives "phone-diska-.system".
        usePhone(QString("phone") + QString(row.level).replace('/', '-'));
        const QString victim = scratch(QString("victim") + QString(row.level).replace('/', '-'));
        putFile(victim + "/index", "kept\n");
        const Snapshot before = snapshotOf(victim);
        // This creates the directories above the file too, so plantLink() finds a parent in which
        // to put its link.
        putFile(path(row.file), "own\n");
        plantLink(path(row.level), victim);

        const QString file = path(row.file);
        EXPECT_FALSE(uqx::openParent(file));
        EXPECT_EQ(uqx::replaceFile(file, "forged\n"), uqx::Replaced::No);
        EXPECT_FALSE(uqx::loadFile(file));
        EXPECT_FALSE(uqx::FileLock(file).isHeld());
        // An empty list also rules out a lock file or a staged copy left in the victim folder.
        EXPECT_EQ(changesBetween(before, snapshotOf(victim)), QStringList());
    }
}

TEST_F(Beneath, ATreeOfAnyDepthIsRemovedWhole)
{
    const QString phone = path("/diska");
    QString bottom = phone + "/tree";
    // Each turn adds the two characters "/d", so the path grows by 2000 and, with the phone's own
    // prefix, must stay below PATH_MAX for putFile() to reach it by name. Levels 0, 100 and so on
    // up to 900 also get a file, so directories with mixed contents are met on the way down.
    for (int level = 0; level < 1000; ++level) {
        bottom += "/d";
        if (level % 100 == 0)
            putFile(bottom + "/file", "on the way");
    }
    putFile(bottom + "/file", "far down");
    // Hidden entries are listed as well, so a tree that was only renamed to a dot name would be
    // noticed.
    const auto entries = [&] {
        return QDir(phone).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    QStringList others = entries();
    others.removeOne("tree");

    // The temporary descriptor lives until the end of the full expression, so the directory is
    // still open while removeIn() works in it.
    EXPECT_TRUE(uqx::removeIn(uqx::openDirectory(phone).get(), "tree"));
    EXPECT_EQ(entries(), others) << "nothing of it is left aside";
}

// Whether a link is followed depends on who could have put it there: the mode of the folder that
// holds it and the owner of the link decide, not the target. Opening and replacing must agree on
// the answer.
TEST_F(Beneath, OutsideTheDevicesOnlyTheSystemsOwnLinksAreFollowed)
{
    constexpr uid_t kOtherUser = 4321;
    struct Case {
        const char* what;
        mode_t folderMode; ///< of the folder that holds the link
        bool byAnotherUser;
        bool relative; ///< the target is named from the link's folder, up and down again
        bool followed;
    };
    // The three refused rows each change one property of the first one, the folder's mode or the
    // link's owner, so a failure points at a single rule. The sticky bit in 01777 does not help:
    // it limits who may remove entries, not who may add a link.
    constexpr Case kCases[] = {
        {"in a folder of our own", 0755, false, false, true},
        {"up and down from a folder of our own", 0755, false, true, true},
        {"in a folder that everyone may write", 01777, false, false, false},
        {"in a folder that the group may write", 0775, false, false, false},
        {"of another user", 0755, true, false, false},
    };
    int number = 0;
    for (const Case& row : kCases) {
        SCOPED_TRACE(row.what);
        if (row.byAnotherUser && ::geteuid() != 0)
            continue; // only root can give a link away
        // The number gives every row fresh folders, so no link or mode is carried over from the
        // row before.
        const QString suffix = QString::number(++number);
        const QString real = scratch("real" + suffix);
        putFile(real + "/file", "old");
        const QString folder = scratch("folder" + suffix);
        ASSERT_TRUE(QDir().mkpath(folder));
        // chmod() sets the mode exactly, whereas the mode of a newly made directory is cut down by
        // the umask.
        ASSERT_EQ(::chmod(folder.toUtf8(), row.folderMode), 0);
        const QString link = folder + "/link";
        // For the second row this is "../real2", read from inside folder2: one step up, then down
        // into its sibling real2.
        const QString target = row.relative ? "../real" + suffix : real;
        ASSERT_EQ(::symlink(target.toUtf8(), link.toUtf8()), 0);
        if (row.byAnotherUser) {
            // lchown() changes the owner of the link itself; chown() would follow it and change
            // the target.
            ASSERT_EQ(::lchown(link.toUtf8(), kOtherUser, kOtherUser), 0);
        }

        EXPECT_EQ(static_cast<bool>(uqx::openDirectory(link)), row.followed);
        EXPECT_EQ(uqx::replaceFile(link + "/file", "new"),
                  row.followed ? uqx::Replaced::Yes : uqx::Replaced::No);
        // Read by its real path, the file shows whether the write arrived, whatever replaceFile()
        // claimed.
        EXPECT_EQ(contentOf(real + "/file"), row.followed ? "new" : "old");
    }
}

// The two outcomes must stay distinct for callers: a missing directory yields a value that is
// present but empty, while a link in the way yields no value at all.
TEST_F(Beneath, AFileInAMissingDirectoryIsEmptyAndOneBeyondALinkUnreadable)
{
    EXPECT_EQ(uqx::loadFile(path("/diska/none/none/file")), QByteArray());
    // The same trailing path exists beyond the link, so a load that followed it would return
    // "secret" instead of failing for want of a file.
    putFile(scratch("elsewhere/none/file"), "secret");
    plantLink(path("/diska/.system"), scratch("elsewhere"));
    EXPECT_FALSE(uqx::loadFile(path("/diska/.system/none/file")));
}

// The callback is given the descriptor of the parent and one bare name, and its result says
// whether the directory was made. For a/b/c it runs three times, from the top down, as each parent
// must exist before its child.
TEST_F(Beneath, MissingDirectoriesAreMadeOneByOne)
{
    QStringList made;
    const uqx::UniqueFd dir =
        uqx::openDirectory(path("/diska/a/b/c"), {[&made](int parent, const char* name) {
                               made.append(name);
                               return ::mkdirat(parent, name, 0700) == 0;
                           }});
    EXPECT_TRUE(dir);
    EXPECT_EQ(made, (QStringList{"a", "b", "c"}));
    // After the first call this path would resolve to the existing a/b, so the refusal is due to
    // the ".." and not to a missing directory.
    EXPECT_FALSE(uqx::openDirectory(path("/diska/a/../a/b")));
}

// Replacing gives the name a new file, so the mode does not survive by itself and has to be
// carried over from the old one.
TEST_F(Beneath, AReplacedFileKeepsItsModeAndLeavesNoStagedCopy)
{
    const QString file = putFile(path("/diska/.system/java/JAMInfo/index"), "old\n");
    ASSERT_EQ(::chmod(file.toUtf8().constData(), 0640), 0);

    ASSERT_EQ(uqx::replaceFile(file, "new\n"), uqx::Replaced::Yes);
    EXPECT_EQ(contentOf(file), "new\n");
    EXPECT_EQ(statOf(file).st_mode & ACCESSPERMS, 0640U);
    // With QDir::Hidden the listing includes dot names, which is where staged copies and spares
    // are kept.
    EXPECT_EQ(QDir(path("/diska/.system/java/JAMInfo")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"index"});
}

/// A text of `size` bytes, each one the letter.
QByteArray textOf(qsizetype size, char letter)
{
    // Size 100 gives 99 letters and a closing newline, exactly 100 bytes in all. The size must be
    // at least 1.
    return QByteArray(size - 1, letter) + '\n';
}

/// Replaces the large file of '1's twice, then expects the reader, which opened it before, to read
/// the '1's still: the writer wrote into nothing that the reader held.
void expectReadsWhatItOpenedAfterTwoVersions(const QString& file, int reader)
{
    // Two versions are needed. The first may set the opened file aside as the spare, and only the
    // second would write into that spare.
    ASSERT_EQ(uqx::rewriteFile(file, textOf(uqx::kSpareFromSize, '2')), uqx::Replaced::Yes);
    ASSERT_EQ(uqx::rewriteFile(file, textOf(uqx::kSpareFromSize, '3')), uqx::Replaced::Yes);
    EXPECT_EQ(contentOf(file), textOf(uqx::kSpareFromSize, '3'));
    // A QFile opened on a descriptor does not close it, so the caller's UniqueFd remains its
    // owner. Reading goes on from the descriptor's own offset, so the caller must not have read
    // from it before.
    QFile held;
    ASSERT_TRUE(held.open(reader, QIODevice::ReadOnly));
    EXPECT_EQ(held.readAll(), textOf(uqx::kSpareFromSize, '1'));
}

// No means that the old content is still at the name. Unflushed means that the new content is
// there, but the directory's flush failed, so the change may not outlast a power cut. Callers need
// this difference to know which version they are left with.
TEST_F(Beneath, AReplacementTellsWhetherTheOldFileIsStillThere)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    const QString dir = path("/diska/.system/java/JAMInfo");
    const QString file = putFile(dir + "/index", "old\n");
    const QString spare = dir + "/.index.spare";
    const QByteArray large = textOf(uqx::kSpareFromSize, 'n');
    const QByteArray oldLarge = textOf(uqx::kSpareFromSize, 'o');
    // The flush of the staged copy comes before the rename, that of the directory after it. A large
    // file's spare is flushed before the exchange; when that fails, a staged copy takes its place.
    const struct {
        QByteArray bytes;
        bool hasSpare;
        // Which flush fails, counted from 1 within the one rewriteFile() call.
        int nth;
        uqx::Replaced result;
        QByteArray content;
    } cases[] = {
        {"new\n", false, 1, uqx::Replaced::No, "old\n"},
        {"new\n", false, 2, uqx::Replaced::Unflushed, "new\n"},
        {large, false, 1, uqx::Replaced::No, oldLarge},
        {large, false, 2, uqx::Replaced::Unflushed, large},
        {large, true, 1, uqx::Replaced::Yes, large},
        {large, true, 2, uqx::Replaced::Unflushed, large},
    };
    for (const auto& [bytes, hasSpare, nth, result, content] : cases) {
        // The spare of the row before is cleared, so hasSpare alone decides whether this one
        // starts with a spare.
        QFile::remove(spare);
        putFile(file, bytes == large ? oldLarge : "old\n");
        if (hasSpare)
            putFile(spare, "the version before\n");
        uqx::Replaced replaced = uqx::Replaced::Yes;
        const Fault fault = failFileOperationOf(Operations::Flushes, nth,
                                                [&] { replaced = uqx::rewriteFile(file, bytes); });
        SCOPED_TRACE(fault.toStdString());
        EXPECT_EQ(replaced, result);
        EXPECT_EQ(contentOf(file), content);
        const QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        // A large file has a spare afterwards if it began with one or if the new version took the
        // name, which sets the old file aside. So {large, false, 1} leaves just index, {large,
        // false, 2} leaves both, and small files never leave a spare.
        EXPECT_EQ(left, bytes == large && (hasSpare || result != uqx::Replaced::No)
                            ? QStringList({".index.spare", "index"})
                            : QStringList{"index"});
    }
}

// Two files take turns at the name, which the inode numbers show: after the first rewrite the
// original is the spare, and after the second it is back at index with new bytes while the second
// file is the spare.
TEST_F(Beneath, ALargeFileIsWrittenIntoTheCopyThatItReplaced)
{
    const QString dir = path("/diska/.system/java/JAMInfo");
    const QString file = putFile(dir + "/index", textOf(uqx::kSpareFromSize, '1'));
    ASSERT_EQ(::chmod(file.toUtf8().constData(), 0640), 0);
    const ino_t first = statOf(file).st_ino;

    // One byte more than the other versions, so the kept copy can be told apart by its size as
    // well as by its letter.
    ASSERT_EQ(uqx::rewriteFile(file, textOf(uqx::kSpareFromSize + 1, '2')), uqx::Replaced::Yes);
    const ino_t second = statOf(file).st_ino;
    EXPECT_NE(second, first);
    EXPECT_EQ(statOf(dir + "/.index.spare").st_ino, first);
    // Nobody but root may open the copy that was kept, and a reader that holds it opens the file
    // again: it is marked as being written.
    EXPECT_EQ(statOf(dir + "/.index.spare").st_mode & ACCESSPERMS, 0U);
    ASSERT_EQ(uqx::rewriteFile(file, textOf(uqx::kSpareFromSize, '3')), uqx::Replaced::Yes);

    EXPECT_EQ(statOf(file).st_ino, first);
    EXPECT_EQ(contentOf(file), textOf(uqx::kSpareFromSize, '3'));
    // The file just written into had mode 0 as the spare, so its access mode must be restored by
    // the time it is back at the name.
    EXPECT_EQ(statOf(file).st_mode & ACCESSPERMS, 0640U);
    EXPECT_EQ(statOf(dir + "/.index.spare").st_ino, second);
    EXPECT_EQ(contentOf(dir + "/.index.spare"), textOf(uqx::kSpareFromSize + 1, '2'));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden),
              QStringList({".index.spare", "index"}));
}

// Here no old file stands at the name when the next is written, so the spare can come only from
// retireFile(). A small file is simply removed; a large one is kept as the spare, and the next
// writeFileLike() uses it up.
TEST_F(Beneath, AFileMadeAnewAtEachChangeIsWrittenIntoTheOneRemovedBeforeIt)
{
    const QString dir = path("/diska/.system/java/JAMInfo");
    const QString original = putFile(dir + "/index", "lines\n");
    ASSERT_EQ(::chmod(original.toUtf8().constData(), 0640), 0);
    // writeFileLike() has no old backup to copy the mode from, so it is handed the status of the
    // original; the 0640 expected below comes from there.
    const struct stat like = statOf(original);
    const QString backup = dir + "/index_bak";
    const QStringList withoutBackup = {"index"};
    // The second size lies exactly on the threshold, which counts as large.
    for (const qsizetype size : {qsizetype{100}, uqx::kSpareFromSize}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(uqx::writeFileLike(backup, textOf(size, '1'), like), uqx::Replaced::Yes);
        const ino_t first = statOf(backup).st_ino;
        // Held open, the first file keeps its number even once it is gone, which the file system
        // would otherwise give the next one.
        const uqx::UniqueFd held(::open(backup.toUtf8().constData(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(held);
        ASSERT_TRUE(uqx::retireFile(backup));
        const bool isKept = size >= uqx::kSpareFromSize;
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden),
                  isKept ? QStringList({".index_bak.spare", "index"}) : withoutBackup);

        ASSERT_EQ(uqx::writeFileLike(backup, textOf(size, '2'), like), uqx::Replaced::Yes);
        EXPECT_EQ(contentOf(backup), textOf(size, '2'));
        EXPECT_EQ(statOf(backup).st_mode & ACCESSPERMS, 0640U);
        // The same inode means that the retired file was written into again; a different one means
        // that a new file was made.
        EXPECT_EQ(statOf(backup).st_ino == first, isKept);
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"index", "index_bak"}));
        // Retiring a large backup leaves a spare again, so both names are cleared before the next
        // size starts.
        ASSERT_TRUE(uqx::retireFile(backup));
        QFile::remove(dir + "/.index_bak.spare");
    }
}

// A backup that a cut leaves at its name is still the copy that it was, which anyone who could
// read the original may read; what is staged beside it, the next backup's writer sweeps.
TEST_F(Beneath, AFileCutOffWhileRetiredIsWholeAtItsNameOrGone)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    const QString dir = path("/diska/.system/java/JAMInfo");
    const QString original = putFile(dir + "/index", "lines\n");
    ASSERT_EQ(::chmod(original.toUtf8().constData(), 0640), 0);
    const struct stat like = statOf(original);
    const QString backup = dir + "/index_bak";
    const QByteArray bytes = textOf(uqx::kSpareFromSize, '1');
    int cuts = 0;
    // Each round cuts one operation later than the one before: the first at operation 1, the
    // second at operation 2. Once retireFile() finishes before its cut comes, the fault text is
    // empty and the loop ends, so no operation count has to be kept up to date here.
    for (;; ++cuts) {
        // A cut may leave staged copies behind, which would otherwise add up and show in the final
        // listing.
        uqx::removeStagedCopies(backup);
        ASSERT_EQ(uqx::writeFileLike(backup, bytes, like), uqx::Replaced::Yes);
        const Fault cut =
            cutPowerAtFileOperation(cuts + 1, [&] { std::ignore = uqx::retireFile(backup); });
        if (cut.isEmpty())
            break;
        SCOPED_TRACE(cut.toStdString());
        // Both ends are allowed, but nothing between them: a backup still at its name must have
        // its full content and its readable mode, not the closed mode of a spare.
        if (QFileInfo::exists(backup)) {
            EXPECT_EQ(statOf(backup).st_mode & ACCESSPERMS, 0640U);
            EXPECT_EQ(contentOf(backup), bytes);
            ASSERT_TRUE(QFile::remove(backup));
        }
    }
    // Without this the test would pass even if no cut had ever been injected.
    EXPECT_GT(cuts, 0);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden),
              QStringList({".index_bak.spare", "index"}));
}

// Each case puts something unsuitable at the spare's name. The rewrite must still succeed by
// another way, and the planted entry must keep its inode and its size.
TEST_F(Beneath, ASpareThatSomeoneElseMadeOrAReaderHoldsIsLeftAsItIs)
{
    constexpr uid_t kOther = 65534;
    const QString dir = path("/diska/.system/java/JAMInfo");
    const QString file = dir + "/index";
    const QString spare = dir + "/.index.spare";
    const QString victim = scratch("victim");
    const QByteArray large = textOf(uqx::kSpareFromSize, 'n');
    const auto plantFile = [&] { putFile(spare, "planted\n"); };
    const struct {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"a link", [&] { ASSERT_TRUE(QFile::link(victim, spare)); }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(spare.toUtf8().constData(), 0666), 0); }},
        {"a file with another name",
         [&] {
             // The hard link gives one file two names, so writing into the spare would also change
             // "other name".
             const QByteArray other = putFile(dir + "/other name", "planted\n").toUtf8();
             ASSERT_EQ(::link(other.constData(), spare.toUtf8().constData()), 0);
         }},
        {"another user's file",
         [&] {
             plantFile();
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown(spare.toUtf8().constData(), kOther, kOther), 0);
             }
         }},
    };
    for (const auto& [what, plant] : cases) {
        SCOPED_TRACE(what);
        QFile::remove(spare);
        putFile(victim, "kept\n");
        putFile(file, "old\n");
        plant();
        // Only root can give the file away. Otherwise the plant is an ordinary file of our own,
        // which may rightly be used as the spare. The string_view compares the text, where two
        // plain pointers would compare addresses.
        if (::geteuid() != 0 && std::string_view(what) == "another user's file")
            continue;
        // lstat() looks at the planted entry itself; stat() would report on the target of the
        // link.
        struct stat before {};
        ASSERT_EQ(::lstat(spare.toUtf8().constData(), &before), 0);

        ASSERT_EQ(uqx::rewriteFile(file, large), uqx::Replaced::Yes);
        EXPECT_EQ(contentOf(file), large);
        struct stat after {};
        ASSERT_EQ(::lstat(spare.toUtf8().constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        // The planted file holds 8 bytes, so writing the large text into it would change its size
        // even though the inode stayed the same.
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(contentOf(victim), "kept\n");
    }

    // A reader that opened the file two versions ago still reads the version that it opened.
    QFile::remove(spare);
    putFile(file, textOf(uqx::kSpareFromSize, '1'));
    const uqx::UniqueFd reader(::open(file.toUtf8().constData(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(reader && uqx::keepsItsBytes(reader.get()));
    expectReadsWhatItOpenedAfterTwoVersions(file, reader.get());
}

TEST_F(Beneath, AFolderWhereAnyoneMayRenameOurFilesKeepsNoSpare)
{
    // There anyone may give any file the spare's name, and so have it written into.
    const QString folder = scratch("open to everyone");
    ASSERT_TRUE(QDir().mkpath(folder));
    // This is 0777 without the sticky bit, so any user may rename or remove entries that belong to
    // others.
    ASSERT_EQ(::chmod(folder.toUtf8().constData(), ACCESSPERMS), 0);
    const QString file = putFile(folder + "/index", textOf(uqx::kSpareFromSize, '1'));
    const uqx::UniqueFd reader(::open(file.toUtf8().constData(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(reader);

    // The '1's stay readable here because the old file is never written into again, as the listing
    // below confirms by showing no spare.
    expectReadsWhatItOpenedAfterTwoVersions(file, reader.get());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"index"});
}

// The reader's descriptor points at the file of '1's, which the second rewrite picks as its spare
// and starts to overwrite. The descriptor alone must then reveal that its bytes can't be relied
// on, and openSteadily() must go back to the name.
TEST_F(Beneath, AReaderOfASpareThatIsBeingWrittenOpensTheFileAgain)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    const QString dir = path("/diska/.system/java/JAMInfo");
    const QString file = putFile(dir + "/index", textOf(uqx::kSpareFromSize, '1'));
    const QByteArray name = file.toUtf8();
    // It opened the file before it was replaced twice, and has taken no lock yet.
    const uqx::UniqueFd stalled(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(stalled);
    ASSERT_EQ(uqx::rewriteFile(file, textOf(uqx::kSpareFromSize, '2')), uqx::Replaced::Yes);

    // The writer is cut off from the medium while it writes into the spare, which the reader holds.
    const Fault fault = failFileOperationOf(Operations::Flushes, 1, [&] {
        // The result is still Yes although the spare's flush failed: a staged copy takes the name
        // instead, and the half-used spare stays marked.
        EXPECT_EQ(uqx::rewriteFile(file, textOf(uqx::kSpareFromSize, '3')), uqx::Replaced::Yes);
    });
    SCOPED_TRACE(fault.toStdString());

    EXPECT_FALSE(uqx::keepsItsBytes(stalled.get()));
    int opened = 0;
    const uqx::UniqueFd reread = uqx::openSteadily([&] {
        // The first attempt plays the stalled reader and is turned down; the second opens by name
        // and finds the '3's. dup() gives the returned UniqueFd a descriptor of its own to close,
        // so stalled stays open.
        return ++opened == 1 ? uqx::UniqueFd(::dup(stalled.get()))
                             : uqx::UniqueFd(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    });
    ASSERT_TRUE(reread);
    EXPECT_EQ(opened, 2);
    QFile read;
    ASSERT_TRUE(read.open(reread.get(), QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), textOf(uqx::kSpareFromSize, '3'));
    EXPECT_EQ(uqx::loadFile(file), textOf(uqx::kSpareFromSize, '3'));

    // A file that is so marked at its name has the mode that its owner gave it, which root reads.
    if (::geteuid() == 0) {
        const QString closed = putFile(dir + "/closed", "kept\n");
        ASSERT_EQ(::chmod(closed.toUtf8().constData(), 0), 0);
        EXPECT_EQ(uqx::loadFile(closed), "kept\n");
    }
}

TEST_F(Beneath, AFileWithTheLongestNameIsReplacedToo)
{
    // The name already has the full NAME_MAX characters, so a staged name made by adding a prefix
    // and a suffix to it would be too long for the file system.
    const QString file = putFile(path("/diska/") + QString(NAME_MAX, 'n'), "old");

    ASSERT_EQ(uqx::replaceFile(file, "new"), uqx::Replaced::Yes);
    EXPECT_EQ(contentOf(file), "new");
}

TEST_F(Beneath, ASweepTakesOnlyTheFilesOwnStagedCopiesMadeByItsUser)
{
    constexpr uid_t kOther = 65534;
    const QString dir = path("/diska/.system/java/JAMInfo");
    const QString index = putFile(dir + "/index", "line\n");
    // Near misses that must stay: 17 digits where 16 are the most, a letter beyond F, a dot in the
    // number, another file's copies, and names that lack the file's name or the leading dot.
    const QStringList left = {
        ".index.new-",      ".index.new-12345678901234567",
        ".index.new-9G",    ".index.new-a.b",
        ".index_bak.new-1", ".new-1",
        "index.new-1",      ".index.new-2dir",
        ".index.new-3link", ".index.new-4other",
    };
    for (const QString& name : left)
        putFile(dir + '/' + name, "kept");
    // The two that must go mark the ends of the accepted length, one hex digit and sixteen.
    for (const char* name : {".index.new-1", ".index.new-ffffffffffffffff"})
        putFile(dir + '/' + name, "half");
    ASSERT_TRUE(QFile::remove(dir + "/.index.new-2dir") && QDir().mkdir(dir + "/.index.new-2dir"));
    ASSERT_TRUE(QFile::remove(dir + "/.index.new-3link") &&
                QFile::link(dir + "/.index.new-1", dir + "/.index.new-3link"));
    if (::geteuid() == 0)
        ASSERT_EQ(::chown((dir + "/.index.new-4other").toUtf8().constData(), kOther, kOther), 0);
    else
        ASSERT_TRUE(QFile::remove(dir + "/.index.new-4other"));

    uqx::removeStagedCopies(index);

    QStringList expected = left + QStringList{"index"};
    if (::geteuid() != 0)
        expected.removeAll(".index.new-4other");
    expected.sort();
    // QDir::System is needed for the link: its target .index.new-1 has been swept by now, and QDir
    // lists a dangling link only with this flag. Both lists are then sorted by the same rule
    // before they are compared.
    QStringList found =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    found.sort();
    EXPECT_EQ(found, expected);
    EXPECT_EQ(contentOf(index), "line\n");
}

// Loading refuses the link, but replacing may go ahead, since a rename over a link replaces the
// link itself and leaves its target alone.
TEST_F(Beneath, ALinkAtTheFileItselfIsReplacedNotFollowed)
{
    const QString victim = putFile(scratch("victim"), "kept");
    const QString file = path("/diska/.system/java/JAMInfo/index");
    ASSERT_TRUE(QDir().mkpath(path("/diska/.system/java/JAMInfo")));
    ASSERT_EQ(::symlink(victim.toUtf8().constData(), file.toUtf8().constData()), 0);

    EXPECT_FALSE(uqx::loadFile(file));
    ASSERT_EQ(uqx::replaceFile(file, "own"), uqx::Replaced::Yes);
    EXPECT_EQ(contentOf(victim), "kept");
    EXPECT_EQ(contentOf(file), "own");
}

/// Whether another process could take the lock on the file now.
bool isFreeForAnotherProcess(const QString& lockFile)
{
    // flock() belongs to the open file description, so the child opens the file afresh; a
    // descriptor inherited through fork() would share the parent's lock and prove nothing.
    const pid_t child = fork();
    if (child == 0) {
        const int fd = ::open(lockFile.toUtf8().constData(), O_RDONLY | O_CLOEXEC);
        // LOCK_NB turns a lock held elsewhere into an immediate failure. _exit() skips the exit
        // handlers and buffered output that the child copied from the test program.
        _exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = -1;
    return waitpid(child, &status, 0) == child && status == 0;
}

TEST_F(Beneath, ALockHasOneHoldingProcessAndIsSharedWithinIt)
{
    const QString file = path("/diska/.system/java/JAMInfo/index");
    const QString lockFile = path("/diska/.system/java/JAMInfo/.index.lock");
    ASSERT_TRUE(QDir().mkpath(path("/diska/.system/java/JAMInfo")));
    {
        const uqx::FileLock outer(file);
        ASSERT_TRUE(outer.isHeld());
        {
            const uqx::FileLock inner(file);
            EXPECT_TRUE(inner.isHeld());
        }
        // Checked after the inner lock is gone: its release must not free the file while the outer
        // one still holds it.
        EXPECT_FALSE(isFreeForAnotherProcess(lockFile));
    }
    EXPECT_TRUE(isFreeForAnotherProcess(lockFile));
}

} // namespace
} // namespace plix::test

namespace plix::test {
namespace {

/// The user that owns nothing.
constexpr uid_t kNobody = 65534;

// Which user the holding child runs as. OurUser is for lock files whose mode keeps other users
// out.
enum class Holder { AnotherUser, OurUser };

/// Holds flock() on the file in a child process, as another user where we may change users unless
/// told otherwise, until the returned child is killed. -1 when the child could not take it.
pid_t holdInAnotherProcess(const QString& lockFile, Holder user = Holder::AnotherUser)
{
    int held[2];
    if (::pipe(held) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        // The group is changed first, because after setuid() the process no longer has the right
        // to change it.
        if (user == Holder::AnotherUser && ::geteuid() == 0 &&
            (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            _exit(1);
        // O_NONBLOCK matters for the planted pipe: opening a FIFO for reading would otherwise wait
        // until somebody opens it for writing.
        const int fd = ::open(lockFile.toUtf8().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const char taken = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? '1' : '0';
        std::ignore = ::write(held[1], &taken, 1);
        ::pause();
        _exit(0);
    }
    char taken = '0';
    // The answer arrives after flock() has returned in the child, so the lock is in force by the
    // time the test goes on.
    std::ignore = ::read(held[0], &taken, 1);
    ::close(held[0]);
    ::close(held[1]);
    // From here the child belongs to the caller, which must kill it and wait for it; the lock ends
    // with the process.
    if (taken == '1')
        return child;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -1;
}

struct PlantedLockFile {
    const char* name;
    std::function<void(const QString& lockFile, const QString& victim)> plant;
    bool needsRoot = false;
};

// Another process locks whatever was planted. If FileLock took that same file it would have to
// wait for the holder, so a quick success shows that the planted file was replaced first.
TEST_F(Beneath, ALockFileThatOthersMayOpenIsReplacedBeforeItIsLocked)
{
    const auto openToAll = [](const QString& lockFile, const QString&) {
        putFile(lockFile, "");
        ::chmod(lockFile.toUtf8().constData(), 0644);
    };
    const PlantedLockFile planted[] = {
        {"readable by all", openToAll},
        {"another user's",
         [&](const QString& lockFile, const QString& victim) {
             // The mode is then narrowed to 0600, so the foreign owner is the one thing wrong with
             // this file.
             openToAll(lockFile, victim);
             ::chmod(lockFile.toUtf8().constData(), 0600);
             ASSERT_EQ(::chown(lockFile.toUtf8().constData(), kNobody, kNobody), 0);
         },
         true},
        {"a link",
         [](const QString& lockFile, const QString& victim) {
             ASSERT_EQ(::symlink(victim.toUtf8().constData(), lockFile.toUtf8().constData()), 0);
         }},
        {"a pipe",
         [](const QString& lockFile, const QString&) {
             ASSERT_EQ(::mkfifo(lockFile.toUtf8().constData(), 0666), 0);
         }},
    };
    const QString jamInfo = path("/diska/.system/java/JAMInfo");
    const QString lockFile = jamInfo + "/.index.lock";
    const QString victim = putFile(scratch("victim"), "kept");
    ASSERT_TRUE(QDir().mkpath(jamInfo));
    ::chmod(victim.toUtf8().constData(), 0644);
    // Climbs from JAMInfo through each parent and stops at "/", whose length is 1. The holder runs
    // as another user and needs search permission on the whole way down.
    for (QString dir = jamInfo; dir.size() > 1; dir = QFileInfo(dir).path())
        ::chmod(dir.toUtf8().constData(), 0755);
    for (const PlantedLockFile& lock : planted) {
        SCOPED_TRACE(lock.name);
        if (lock.needsRoot && ::geteuid() != 0)
            continue;
        ::unlink(lockFile.toUtf8().constData());
        lock.plant(lockFile, victim);
        // May be -1 where the child could not open the planted file. The case then runs without a
        // holder, and the checks on the new lock file still apply.
        const pid_t holder = holdInAnotherProcess(lockFile);
        QElapsedTimer waited;
        waited.start();
        {
            const uqx::FileLock taken(jamInfo + "/index");
            EXPECT_TRUE(taken.isHeld());
            // The holder keeps its lock to the end, so a wait for it would be a whole one.
            EXPECT_LT(waited.elapsed(), uqx::kLockWaitMilliseconds);
            EXPECT_FALSE(isFreeForAnotherProcess(lockFile));
        }
        if (holder > 0) {
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
        }
        struct stat status {};
        ASSERT_EQ(::lstat(lockFile.toUtf8().constData(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        // The mask 07777 includes the set-id and sticky bits, so none of those may be set either.
        EXPECT_EQ(status.st_mode & 07777, 0640u);
        EXPECT_EQ(status.st_uid, ::geteuid());
        EXPECT_EQ(contentOf(victim), "kept");
    }
}

// Here the foreign lock is on the data file itself, not on its lock file. It must neither keep
// openSteadily() from returning a descriptor nor lead later writers to overwrite the file which
// that reader has open.
TEST_F(Beneath, ALockThatAnotherUserTookKeepsNoReaderFromTheBytesThatItOpened)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to play another user";
    const QString jamInfo = path("/diska/.system/java/JAMInfo");
    const QString file = putFile(jamInfo + "/index", textOf(uqx::kSpareFromSize, '1'));
    ::chmod(file.toUtf8().constData(), 0644);
    for (QString dir = jamInfo; dir.size() > 1; dir = QFileInfo(dir).path())
        ::chmod(dir.toUtf8().constData(), 0755);
    // Another user holds the file that the reader opens, and lets go of it once the reader has.
    const pid_t holder = holdInAnotherProcess(file);
    ASSERT_GT(holder, 0);
    const uqx::UniqueFd reader = uqx::openSteadily(
        [&] { return uqx::UniqueFd(::open(file.toUtf8().constData(), O_RDONLY | O_CLOEXEC)); });
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_TRUE(reader);

    expectReadsWhatItOpenedAfterTwoVersions(file, reader.get());
}

/// Whether one of this process's descriptors is open on the file.
bool isOpenHere(const QString& file)
{
    // The links in /proc/self/fd name resolved paths, so the wanted path is resolved as well
    // before the two are compared.
    const QString wanted = QFileInfo(file).canonicalFilePath();
    const QDir descriptors("/proc/self/fd");
    for (const QString& fd : descriptors.entryList(QDir::System | QDir::Files)) {
        if (QFileInfo(descriptors.filePath(fd)).symLinkTarget() == wanted)
            return true;
    }
    return false;
}

// One process holds the lock of index while two threads here wait for it. A third lock, on
// index_card1, must be granted meanwhile, which would fail if waiting blocked something that all
// locks share.
TEST_F(Beneath, AThreadWaitingForALockHeldElsewhereStallsNoOtherLock)
{
    const QString jamInfo = path("/diska/.system/java/JAMInfo");
    const QString index = jamInfo + "/index";
    const QString lockFile = jamInfo + "/.index.lock";
    ASSERT_TRUE(QDir().mkpath(jamInfo));
    ASSERT_TRUE(uqx::FileLock(index).isHeld()); // makes the lock file that the holder takes
    // The child keeps our user, because the lock file just made is not open to others and must
    // stay acceptable to the waiting threads.
    const pid_t holder = holdInAnotherProcess(lockFile, Holder::OurUser);
    ASSERT_GT(holder, 0);

    std::atomic<bool> hasWaited = false;
    std::atomic<int> holding = 0;
    const auto waitForIndex = [&] {
        const uqx::FileLock lock(index);
        // Set once the constructor has returned, whether or not it got the lock, so a true value
        // means that the wait is over.
        hasWaited = true;
        holding += lock.isHeld() ? 1 : 0;
    };
    std::thread waiter(waitForIndex);
    // An open descriptor on the lock file shows that the waiter has reached it. The second
    // condition ends the loop if the wait is already over and the descriptor closed again.
    while (!isOpenHere(lockFile) && !hasWaited)
        std::this_thread::yield();
    std::thread sharer(waitForIndex); // the same lock, wanted by a second thread meanwhile
    {
        const uqx::FileLock other(jamInfo + "/index_card1");
        EXPECT_TRUE(other.isHeld());
        EXPECT_FALSE(hasWaited) << "the other lock waited for the one held elsewhere";
    }
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    waiter.join();
    sharer.join();
    // Both threads must have got the lock once the holder was killed, whether they shared it or
    // took it in turn.
    EXPECT_EQ(holding, 2);
}

/// Whether a process of that user and group gets the lock of the file.
bool isLockedBy(uid_t user, gid_t group, const QString& file)
{
    const pid_t child = fork();
    if (child == 0) {
        if (::setgid(group) != 0 || ::setuid(user) != 0)
            _exit(2);
        // Exit codes 1 for a refused lock and 2 for a failed change of user both count as not
        // locked; the parent accepts just a normal exit with 0.
        _exit(uqx::FileLock(file).isHeld() ? 0 : 1);
    }
    int status = -1;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(Beneath, TheJavaRuntimeMayTakeOurLocksAndNobodyElse)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to play other users";
    constexpr uid_t kRuntimeUser = uqx::kJavaRuntimeUser;
    constexpr gid_t kRuntimeGroup = uqx::kJavaRuntimeGroup;
    const QString jamInfo = path("/diska/.system/java/JAMInfo");
    ASSERT_TRUE(QDir().mkpath(jamInfo));
    // With the directories open to everybody, the refusal of kNobody below comes from the lock
    // file and not from the path to it.
    for (QString dir = jamInfo; dir.size() > 1; dir = QFileInfo(dir).path())
        ::chmod(dir.toUtf8().constData(), 0755);
    // Taken once as root, so the lock file exists with root's ownership before the other users try
    // it.
    ASSERT_TRUE(uqx::FileLock(jamInfo + "/index").isHeld());

    EXPECT_TRUE(isLockedBy(kRuntimeUser, kRuntimeGroup, jamInfo + "/index"));
    EXPECT_FALSE(isLockedBy(kNobody, kNobody, jamInfo + "/index"));
    // Root still owns the lock file, so neither child put one of its own in its place.
    EXPECT_EQ(statOf(jamInfo + "/.index.lock").st_uid, 0u);
}

} // namespace
} // namespace plix::test
