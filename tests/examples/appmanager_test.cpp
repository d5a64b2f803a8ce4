/*
 * Runs the built appmanager as a child process and judges it by its exit code, its output, its
 * errors and the files it leaves. run() puts the command line together, succeed() also demands a
 * clean end, and listing() reads back what is installed. All commands of a test share one
 * temporary directory, and mostly one phone folder in it, so each builds on what the ones before
 * it left. Exit code 0 stands for success, 1 for a request that was refused or failed, and 2 for
 * wrong usage or a phone that cannot be used. Several tests edit the index or a registry between
 * two commands to bring about states that no command produces.
 */
#include "platform/base/unique_fd.h"
#include "tests/support/files.h"
#include "tests/support/suite_builder.h"
#include "tests/support/tar_writer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plix::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// The space and the letter outside ASCII put every path on the phone to the test, under LC_ALL=C
// too.
constexpr char kRoot[] = "my phöne";
constexpr char kFactoryList[] = "/usr/data_resource/preloadapps/javaapps/JavaDB";
constexpr char kGamesFolder[] = "67dc1191-2928-4938-abce-1a73cb5ce490";

/// Far longer than any command takes, even under an emulator.
constexpr int kPatienceSeconds = 600;

// Accents, an ampersand, a space and quotes have to come through the listing, the file names and
// the pictures' names.
const SuiteBuilder kCitta{.name = "Città", .vendor = "Søren & Co", .baseName = "città 'one'"};

struct Result {
    // Stays -1 until a program has ended; run() reports a failure if it gets that value back.
    int exitCode = -1;
    std::string output;
    std::string errors;

    // The output ends with a line break, behind which section() sees one more, empty part. The
    // last line is therefore the second part from the end: for "a\nb\n" the parts are a, b and
    // nothing, and -2 picks b.
    [[nodiscard]] QString lastLine() const
    {
        return QString::fromStdString(output).section('\n', -2, -2);
    }
};

/// Runs the real program in a directory that only its owner may enter, with no display, no locale
/// and a relative path for the phone.
class AppManager : public testing::Test {
protected:
    [[nodiscard]] QString scratch(const QString& name) const { return m_directory.filePath(name); }
    // Joins the two as plain text, so the path must begin with a slash.
    [[nodiscard]] QString onPhone(const QString& path) const { return scratch(kRoot) + path; }

    /// A later --root among the arguments replaces the usual one. A program that still runs after
    /// `limitSeconds` is ended, with exit code 124. `limits` go to prlimit(1), when there are any.
    Result run(const QStringList& arguments, int limitSeconds = kPatienceSeconds,
               const QStringList& limits = {}) const
    {
        // The wrappers stand from the outside in: prlimit starts timeout, timeout starts env, and
        // env starts the program. Limits pass on to child processes, so those set first hold for
        // the program as well.
        QStringList command;
        if (!limits.isEmpty())
            command << "prlimit" << limits << "--";
        command << "timeout" << QString::number(limitSeconds) << "env";
        // A display or platform inherited from the tester's session would hide that the program
        // depends on one.
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
            command << "-u" << name;
        command << "LC_ALL=C" << commandFor(PLIX_BINARY_DIR "/bin/appmanager") << "--root" << kRoot;

        // The scratch directory is the working directory, so the relative root lands where
        // onPhone() looks for it. Relative paths among the arguments start there too.
        const Ending ending = runProgram(command + arguments, m_directory.path());
        EXPECT_NE(ending.exitCode, -1);
        return {ending.exitCode, ending.output.toStdString(), ending.errors.toStdString()};
    }

    // Errors must be empty as well, so a mere warning fails the test. The checks do not end the
    // test, and the caller gets the result either way.
    Result succeed(const QStringList& arguments) const
    {
        Result result = run(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(result.errors, "");
        return result;
    }

    [[nodiscard]] std::string listing() const { return succeed({"list"}).output; }

    /// Whatever was staged or unpacked and is still on the phone.
    [[nodiscard]] QStringList leftovers() const
    {
        // Without QDir::Hidden, names that begin with a dot are left out, such as .system in
        // /diska, where the suites live. A folder that does not exist lists as empty and so counts
        // as having no leftovers.
        const QDir::Filters all = QDir::AllEntries | QDir::NoDotAndDotDot;
        return QDir(onPhone("/diska")).entryList(all) +
               QDir(onPhone("/tmp/.plixtmp")).entryList(all);
    }

private:
    // Goes with the fixture, so each test starts with no phone at all.
    QTemporaryDir m_directory;
};

TEST_F(AppManager, TakesASuiteThroughItsWholeLifeWithoutTouchingTheUsersFiles)
{
    SuiteBuilder update = kCitta;
    update.version = "2.0";
    // The address names a file other than the JAR that is handed over, so the update has to work
    // with the given file.
    update.jadAttributes = {{"MIDlet-Jar-URL", "http://example.org/get/other.jar?id=7"},
                            {"MIDlet-Push-1", "datagram://:5000, games.Chess, *"}};
    const SuiteFiles first = kCitta.writeTo(scratch("files/1"));
    const SuiteFiles second = update.writeTo(scratch("files/2"));
    // Taken before the first command, to show at the end that installing, updating, moving and
    // uninstalling left the user's own files alone.
    const Snapshot files = snapshotOf(scratch("files"));

    const Result installed = succeed({"install", first.jad});
    EXPECT_THAT(installed.output, HasSubstr("Install Successful\n    Città has been"));
    EXPECT_EQ(installed.lastLine(), "status=900 id=500");
    EXPECT_EQ(listing(), "500\tCittà\tSøren & Co\t1.0.0\n");
    EXPECT_TRUE(QFile::exists(
        onPhone("/diska/.system/java/DownloadApps/MIDlet00500/Files/città 'one'.jar")));

    const Result updated = succeed({"ota", second.jad, second.jar});
    EXPECT_THAT(updated.output, HasSubstr("Download Files"));
    // An update on the same device keeps 500. The move below takes a new identifier, 20000,
    // because each device numbers its suites from its own start.
    EXPECT_EQ(updated.lastLine(), "status=900 id=500");

    succeed({"move", "00500", "card1"});
    EXPECT_EQ(listing(), "20000\tCittà\tSøren & Co\t2.0\n");

    // Another way to write the same folder.
    ASSERT_TRUE(QFile::link(scratch(kRoot), scratch("link")));
    succeed({"--root", "link/", "uninstall", "20000"});
    EXPECT_EQ(listing(), "");

    EXPECT_THAT(leftovers(), IsEmpty());
    EXPECT_THAT(changesBetween(files, snapshotOf(scratch("files"))), IsEmpty());
}

/// A memory card as a phone mounts it: exFAT through its FUSE driver, for root and the Java
/// runtime's group. The file system keeps no owners or modes: every file has the mount's, and a
/// change to any other is refused.
class ExfatCard {
public:
    ExfatCard() = default;
    // A copy would unmount and detach the same card a second time.
    ExfatCard(const ExfatCard&) = delete;
    ExfatCard& operator=(const ExfatCard&) = delete;

    ~ExfatCard()
    {
        // Unmounts before it detaches the loop device, which the mount still uses. Each member is
        // filled in only once its step has succeeded, so a mount() that stopped halfway is undone
        // as far as it got.
        if (!m_mountPoint.isEmpty())
            runProgram({"umount", "--lazy", m_mountPoint});
        if (!m_loopDevice.isEmpty())
            runProgram({"losetup", "--detach", m_loopDevice});
    }

    /// Formats a new card in `image` and mounts it at `mountPoint`. Why it cannot, where it cannot:
    /// only root may mount, and only where the machine lends loop devices and FUSE.
    [[nodiscard]] QString mount(const QString& image, const QString& mountPoint)
    {
        if (::geteuid() != 0)
            return "only root may mount one";
        for (const char* tool : {"mkfs.exfat", "mount.exfat-fuse", "losetup"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                return QString(tool) + " is not installed";
        // putFile() makes the empty image and returns its path; resizing then gives it the full
        // size of the card.
        if (!QFile::resize(putFile(image, ""), kImageBytes))
            return "no room for its image";
        QDir().mkpath(mountPoint);
        const Ending formatted = runProgram({"mkfs.exfat", image});
        if (formatted.exitCode != 0)
            return failureOf("mkfs.exfat", formatted);
        const Ending attached = runProgram({"losetup", "--find", "--show", image});
        if (attached.exitCode != 0)
            return failureOf("losetup", attached);
        // losetup prints the device's name with a line break, which has to go. The name is kept
        // before the mount is tried, so that the destructor detaches the device even if mounting
        // fails.
        m_loopDevice = QString::fromUtf8(attached.output).trimmed();
        // As a phone mounts a card: for root and the Java runtime's group, which may write it.
        const Ending mounted = runProgram(
            {"mount.exfat-fuse", "-o", "uid=0,gid=233,umask=002", m_loopDevice, mountPoint});
        if (mounted.exitCode != 0)
            return failureOf("mount.exfat-fuse", mounted);
        m_mountPoint = mountPoint;
        // An empty text means that the card is mounted; any other is the reason why not.
        return {};
    }

private:
    // 16 times 2^20, which is 16,777,216 bytes.
    static constexpr qint64 kImageBytes = qint64{16} << 20;

    static QString failureOf(const QString& tool, const Ending& ending)
    {
        return tool + ": " + QString::fromUtf8(ending.errors).trimmed();
    }

    QString m_loopDevice;
    QString m_mountPoint;
};

TEST_F(AppManager, RunsWithACardThatKeepsNoOwnersOrModes)
{
    // Lives in the test's body, so it is unmounted before the fixture deletes the directory that
    // holds both the image and the mount point.
    ExfatCard card;
    if (const QString why = card.mount(scratch("card.img"), onPhone("/mmc/mmca1")); !why.isEmpty())
        GTEST_SKIP() << "no exFAT card can be mounted here: " << why.toStdString();

    // The card refuses the owners and modes of a phone's own folders: the phone takes its own.
    EXPECT_EQ(listing(), "");
    const SuiteBuilder suite{.name = "Card", .baseName = "card"};
    // With --to, the status line is the whole output, so the comparison is with all of it and not
    // with its last line.
    EXPECT_EQ(succeed({"install", suite.writeTo(scratch("files")).jar, "--to", "card1"}).output,
              "status=900 id=20000\n");
    EXPECT_EQ(listing(), "20000\tCard\tExample Games\t1.0.0\n");
}

TEST_F(AppManager, NamesTheStepOfTheLayoutThatFailedAndItsPath)
{
    // A file stands where the layout needs a folder, so the first step below it fails.
    putFile(onPhone("/usr"), "no folder");

    const Result result = run({"list"});

    // The phone cannot be set up, which is 2 and not the 1 of a refused request. The system's own
    // message can be compared word for word because run() sets LC_ALL=C.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.errors,
                testing::AllOf(HasSubstr("phöne: reaching " + onPhone("/usr/").toStdString()),
                               testing::EndsWith(": Not a directory\n")));
}

TEST_F(AppManager, InstallsSilentlyOnEachDeviceAndListsThemAll)
{
    // Installed from card2 back to the phone, yet listed with the phone first: the listing follows
    // the devices, not the order of the installs.
    const std::pair<const char*, const char*> devices[] = {
        {"card2", "status=900 id=60000\n"},
        {"card1", "status=900 id=20000\n"},
        {"phone", "status=900 id=500\n"},
    };
    for (const auto& [device, output] : devices) {
        // Tabs separate the columns of the listing, so the one in the vendor's name has to come
        // out as a space.
        const SuiteBuilder suite{.name = device, .vendor = "Tab\there"};
        EXPECT_EQ(succeed({"install", suite.writeTo(scratch(device)).jar, "--to", device}).output,
                  output);
    }
    EXPECT_EQ(listing(), "500\tphone\tTab here\t1.0.0\n"
                         "20000\tcard1\tTab here\t1.0.0\n"
                         "60000\tcard2\tTab here\t1.0.0\n");
}

TEST_F(AppManager, ListsFormatCharactersAsTheirCodes)
{
    // A right-to-left override, a zero-width space and a tag letter would change how a line looks
    // without being seen. The last lies beyond U+FFFF and takes two units in a QString, but must
    // be printed as one code.
    const SuiteBuilder suite{.name = "Chess\u202Eexe.txt", .vendor = "Zero\u200Bwidth\U000E0041"};
    succeed({"install", suite.writeTo(scratch("files")).jar, "--to", "phone"});
    EXPECT_EQ(listing(), "500\tChess<U+202E>exe.txt\tZero<U+200B>width<U+E0041>\t1.0.0\n");
}

TEST_F(AppManager, EndsEveryRefusalWithItsStatusAndLeavesNothingBehind)
{
    // Version 2.0 is in place first, so the 1.0.0 of the files below is an older one. It must also
    // be the only suite listed after all the refusals.
    succeed({"install", SuiteBuilder{.version = "2.0"}.writeTo(scratch("new")).jad, "--to=phone"});
    const SuiteFiles old = SuiteBuilder{}.writeTo(scratch("old"));
    // The descriptor promises 7 bytes, which the JAR does not match.
    const SuiteFiles wrongSize =
        SuiteBuilder{.name = "Go", .jadAttributes = {{"MIDlet-Jar-Size", "7"}}}.writeTo(
            scratch("go"));
    // A descriptor alone in its folder, with no JAR beside it to install.
    const QString lonelyJad = putFile(scratch("chess.jad"), contentOf(old.jad));
    // The entry that begins with ../ would be unpacked outside the folder meant for it, so the
    // whole bundle is refused.
    const QString hostileBundle =
        putFile(scratch("x.j2me.tar"),
                tarOf({{"../chess.jar", contentOf(old.jar)}, {"chess.jad", contentOf(old.jad)}}));

    // The same older suite ends with 956 through install and with 999 through ota, so both ways
    // are listed. The lines carry no identifier, as nothing was installed.
    const std::pair<QStringList, const char*> cases[] = {
        {{"install", wrongSize.jad}, "status=904"},
        {{"install", lonelyJad}, "status=906"},
        {{"install", putFile(scratch("junk.jar"), "junk")}, "status=907"},
        {{"install", hostileBundle}, "status=907"},
        {{"install", old.jad}, "status=956"},
        {{"ota", putFile(scratch("junk.jad"), "junk"), old.jar}, "status=906"},
        {{"ota", old.jad, old.jar}, "status=999"},
        {{"ota", wrongSize.jad, wrongSize.jar}, "status=904"},
    };
    for (const auto& [arguments, lastLine] : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const Result result = run(arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.lastLine(), lastLine);
        EXPECT_THAT(leftovers(), IsEmpty());
    }
    EXPECT_EQ(listing(), "500\tChess\tExample Games\t2.0\n");
}

TEST_F(AppManager, ChecksASuiteWithoutAPhone)
{
    const SuiteFiles good = kCitta.writeTo(scratch("good"));
    // The descriptor calls the suite Go and the manifest does not. The JAR passes by itself, and
    // only checking the two together brings out the difference, as 905.
    const SuiteFiles bad =
        SuiteBuilder{.jadAttributes = {{"MIDlet-Name", "Go"}}}.writeTo(scratch("bad"));

    EXPECT_EQ(succeed({"check", good.jar, good.jad}).output, "status=0\n");
    EXPECT_EQ(succeed({"check", bad.jar}).output, "status=0\n");
    const Result refused = run({"check", bad.jar, bad.jad});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.output, "status=905\n");
    // Checking must not even create the phone's folder.
    EXPECT_FALSE(QFile::exists(scratch(kRoot)));
}

TEST_F(AppManager, ExplainsWrongUsageBeforeItTouchesAnything)
{
    const QString jar = SuiteBuilder{}.writeTo(scratch("files")).jar;
    // Each message is a part of what the errors must hold. Identifiers with a sign or a leading
    // space are listed because common number parsers accept them, and negative ones because they
    // could be taken for options. In the case with the root -1, that value belongs to --root, and
    // the complaint has to be about -20000.
    const std::pair<QStringList, const char*> cases[] = {
        {{}, "no command"},
        {{"fly"}, "unknown command 'fly'"},
        {{"--loud", "list"}, "loud"},
        {{"install"}, "install FILE"},
        {{"list", "--to", "phone"}, "usage"},
        {{"install", jar, "--to", "moon"}, "phone, card1 or card2"},
        {{"install", "gone.jad"}, "gone.jad: no such file"},
        {{"check", jar, "gone.jad"}, "gone.jad: no such file"},
        {{"install-theme", "files"}, "not a regular file"},
        {{"uninstall", "5x"}, "not a suite identifier"},
        {{"uninstall", "-1"}, "-1: not a suite identifier"},
        {{"uninstall", "+500"}, "+500: not a suite identifier"},
        {{"uninstall", " 500"}, " 500: not a suite identifier"},
        {{"move", "-500", "phone"}, "-500: not a suite identifier"},
        {{"permissions", "99999999"}, "99999999: not a suite identifier"},
        {{"--root", "-1", "send", "-20000"}, "-20000: not a suite identifier"},
        {{"move", "500", "card2"}, "phone or card1"},
        {{"--root", "", "list"}, "--root needs a value"},
        {{"--root", jar, "list"}, "chess.jar: "},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const Result result = run(arguments);
        EXPECT_EQ(result.exitCode, 2);
        // Usage messages go to the errors alone, so a script that reads the output gets nothing.
        EXPECT_EQ(result.output, "");
        EXPECT_THAT(result.errors, HasSubstr(message));
    }
    EXPECT_THAT(succeed({"--help"}).output, HasSubstr("uninstall-native APPKEY"));
    EXPECT_FALSE(QFile::exists(scratch(kRoot)));
}

TEST_F(AppManager, RefusesWhatIsNotInstalled)
{
    // These commands are well formed, so they end with 1 and not with the 2 of wrong usage.
    const QStringList commands[] = {{"uninstall", "500"},
                                    {"move", "500", "card1"},
                                    {"send", "500"},
                                    {"settings", "500"},
                                    {"uninstall-native", "500"}};
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.first().toStdString());
        const Result result = run(command);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_THAT(result.errors, HasSubstr("500"));
    }
}

TEST_F(AppManager, SweepsWhatAKilledCommandLeftInPhoneMemory)
{
    const SuiteFiles files = SuiteBuilder{}.writeTo(scratch("files"));
    // Creates the phone's folders, into which the leftovers are put next.
    succeed({"list"});
    // Stands for the staging folder of a command that was killed before it could clean up; the
    // next install removes it.
    putFile(onPhone("/diska/inbox-k1LLed/chess.jar"), contentOf(files.jar));
    putFile(onPhone("/diska/inbox-k1LLed/chess.jad"), contentOf(files.jad));
    // Has the name of a leftover but lies one level deeper, where the sweep must not look.
    putFile(onPhone("/diska/kept/inbox-x"), "not a leftover");
    // A link with a leftover's name stays, and so does what it points at: a sweep that followed it
    // would empty the folder kept.
    ASSERT_TRUE(QFile::link(onPhone("/diska/kept"), onPhone("/diska/inbox-link")));

    EXPECT_EQ(succeed({"install", files.jad, "--to", "phone"}).lastLine(), "status=900 id=500");
    EXPECT_THAT(leftovers(), ElementsAre("inbox-link", "kept"));
    EXPECT_EQ(contentOf(onPhone("/diska/inbox-link/inbox-x")), "not a leftover");
}

TEST_F(AppManager, ListsACardSuiteWhoseRecordsNameAFifoWithoutWaitingForIt)
{
    const SuiteBuilder suite{.name = "Game", .vendor = "Acme"};
    succeed({"install", suite.writeTo(scratch("files")).jar, "--to", "card1"});
    // No version in the index sends the listing to the JAR that the registry names.
    const QString java = onPhone("/mmc/mmca1/.system/java");
    const QString index = java + "/JAMInfo/index_card1";
    putFile(index, contentOf(index).replace("||1.0.0||", "||||"));
    const QString registry = java + "/DownloadApps/MIDlet20000/registry.txt";
    // Opening a FIFO for reading waits until someone opens it for writing, which nobody does here.
    const QString fifo = java + "/DownloadApps/MIDlet20000/Files/pipe.jar";
    ASSERT_EQ(::mkfifo(fifo.toUtf8(), 0666), 0);
    QByteArray records = contentOf(registry);
    // Moves past the ten characters of the key to where the path begins. The replacement then runs
    // up to the end of that line and leaves the other records alone.
    const qsizetype value = records.indexOf("Jar-Path: ") + 10;
    putFile(registry, records.replace(value, records.indexOf('\n', value) - value, fifo.toUtf8()));

    // A program that did wait would be ended after a minute with exit code 124, and not after the
    // usual ten minutes.
    const Result listed = run({"list"}, 60);

    EXPECT_EQ(listed.exitCode, 0);
    // The suite is still listed, with its version left empty.
    EXPECT_EQ(listed.output, "20000\tGame\tAcme\t\n");
}

TEST_F(AppManager, ListsWhatOnlyTheSuitesOwnHomeTellsOfIt)
{
    succeed(
        {"install", SuiteBuilder{.version = "1.0.0"}.writeTo(scratch("one")).jar, "--to", "card1"});
    succeed({"install",
             SuiteBuilder{.name = "Other", .version = "2.0.0", .baseName = "other"}
                 .writeTo(scratch("two"))
                 .jar,
             "--to", "card1"});
    const QString java = onPhone("/mmc/mmca1/.system/java");
    const QString index = java + "/JAMInfo/index_card1";
    const QByteArray installed = contentOf(index);
    const QByteArray home = (java + "/DownloadApps/MIDlet20000").toUtf8();
    // Without a version, the listing reads the manifest of the JAR that the home's registry names.
    for (const auto& [named, listed] : {std::pair<QByteArray, const char*>(home, "1.0.0"),
                                        {home + "/", "1.0.0"},
                                        {"", "1.0.0"},
                                        {(java + "/DownloadApps/MIDlet20001").toUtf8(), ""}}) {
        SCOPED_TRACE(named.toStdString());
        // Each round edits a copy of the index as installed, so no case builds on the one before.
        // The edit empties the version and puts the case's own text in place of the home.
        putFile(index,
                QByteArray(installed).replace("||1.0.0||" + home + "||", "||||" + named + "||"));
        // The last case names the home of Other. Its 2.0.0 must not appear as the version of
        // Chess, so that column stays empty.
        EXPECT_EQ(listing(), std::string("20000\tChess\tExample Games\t") + listed +
                                 "\n20001\tOther\tExample Games\t2.0.0\n");
    }
}

#ifdef __SANITIZE_ADDRESS__
// A constant lets the test below ask with a plain if, so its body compiles in both kinds of build.
constexpr bool kHasAddressSanitizer = true;
#else
constexpr bool kHasAddressSanitizer = false;
#endif

TEST_F(AppManager, ListsACardIndexOfMillionsOfEmptyLinesWithinLittleMemory)
{
    if (kHasAddressSanitizer || !QString(PLIX_EMULATOR).isEmpty())
        GTEST_SKIP() << "the limit would hold for the sanitizer's or the emulator's memory too";
    succeed({"list"});
    // That is 4,194,304 empty lines in 4 MiB. The data limit of 64 MiB leaves 16 bytes for each,
    // too little to keep an object per line.
    putFile(onPhone("/mmc/mmca1/.system/java/JAMInfo/index_card1"),
            QByteArray(4 * 1024 * 1024, '\n'));

    // A text for each line took some hundred megabytes.
    const Result listed = run({"list"}, kPatienceSeconds, {"--data=" + QString::number(64 << 20)});

    EXPECT_EQ(listed.exitCode, 0) << listed.errors;
    EXPECT_EQ(listed.output, "");
}

/// The processor time, user and system, of all the children that this process has waited for.
qint64 childrenProcessorMicroseconds()
{
    // The system adds up the children's time since this process began, so a caller has to take the
    // difference of two readings. Time spent by the wrappers of run() is part of it.
    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    // Widens the seconds before multiplying, so that the product has 64 bits on every platform: 2
    // s and 500,000 µs make 2,500,000.
    const auto microsecondsOf = [](const timeval& time) {
        return qint64{time.tv_sec} * 1'000'000 + time.tv_usec;
    };
    return microsecondsOf(usage.ru_utime) + microsecondsOf(usage.ru_stime);
}

TEST_F(AppManager, ListsACardIndexInTimeInProportionToItsLines)
{
    // Without a version, each line sends the listing to its suite's registry.
    const auto cardIndexOf = [](int lines) {
        // Writes identifiers from 20000 upwards, at most 39999 here, so they all have five digits
        // and stay below the 60000 at which card2 begins. None of the suites has a home on the
        // card.
        QByteArray index;
        for (int id = 20000; id < 20000 + lines; ++id)
            index += QByteArray::number(id) + "||Game||Acme||||||\n";
        return index;
    };
    const std::pair<const char*, int> phones[] = {{"short", 2'000}, {"long", 20'000}};
    for (const auto& [phone, lines] : phones) {
        // The first listing creates the phone's folders, so that the index has a place to go. It
        // runs before the measuring starts.
        succeed({"--root", phone, "list"});
        putFile(scratch(phone) + "/mmc/mmca1/.system/java/JAMInfo/index_card1", cardIndexOf(lines));
    }

    // The processor time that the listing takes, which a busy machine does not stretch as it does
    // the time on the clock.
    QList<qint64> microseconds;
    for (const auto& [phone, lines] : phones) {
        const qint64 before = childrenProcessorMicroseconds();
        const Result listed = succeed({"--root", phone, "list"});
        microseconds.append(childrenProcessorMicroseconds() - before);
        // Shows that every line was listed; a listing that stopped early would look fast.
        EXPECT_EQ(QByteArray::fromStdString(listed.output).count('\n'), lines);
    }
    // Ten times the lines should take about ten times as long. A limit of thirty leaves room for
    // noise and still catches work that grows with the square, which would come near a hundred.
    EXPECT_LT(microseconds[1], 30 * microseconds[0])
        << microseconds[0] << " and " << microseconds[1] << " microseconds";
}

TEST_F(AppManager, GivesUpWaitingForAPhoneThatAnotherProgramKeepsBusy)
{
    succeed({"list"});
    // Anyone who may open the phone's folder can take a lock on it, as this test does now.
    uqx::UniqueFd holder(
        ::open(qUtf8Printable(scratch(kRoot)), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A shared lock is enough to hold up a command that changes the phone. The descriptor is
    // opened with O_CLOEXEC because a flock belongs to the open file: a child that inherited it
    // would keep the lock after holder is closed.
    ASSERT_EQ(::flock(holder.get(), LOCK_SH), 0);

    QElapsedTimer clock;
    clock.start();
    // The limit of 30 seconds ends a program that waits for good, and its 124 would then fail the
    // check for 2.
    const Result result = run({"uninstall", "500"}, 30);
    const qint64 waited = clock.elapsed();
    holder.close();

    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.errors, HasSubstr("is still in use by another program"));
    // The program has to wait a good while for the other one, and not give up at the first try.
    EXPECT_GE(waited, 9'000);
    // With the lock gone the phone answers again, so giving up has left nothing locked.
    EXPECT_EQ(succeed({"list"}).output, "");
}

TEST_F(AppManager, HandsASuiteToAnotherPhoneInBothForms)
{
    succeed({"install", kCitta.writeTo(scratch("files")).jad, "--to", "phone"});

    // The first hop renames the JAR after the suite, so that the descriptor no longer names it.
    QString sender = kRoot;
    // Each command's name also serves as the root of the phone that receives the suite. It goes
    // from the usual phone to the one called send, and from there to the one called bundle.
    for (const QString command : {"send", "bundle"}) {
        const QString line = succeed({"--root", sender, command, "500"}).lastLine();
        ASSERT_TRUE(line.startsWith("path=")) << line.toStdString();
        // Takes everything behind the first equals sign, so one within the path itself does no
        // harm.
        const QString package = line.section('=', 1);
        EXPECT_THAT(QDir(scratch(sender + "/tmp/.plixtmp"))
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                    IsEmpty());

        EXPECT_EQ(succeed({"--root", command, "install", package}).lastLine(), "status=900 id=500");
        // Installing must leave the package that was handed over where it is.
        EXPECT_TRUE(QFile::exists(package));
        sender = command;
    }
    EXPECT_EQ(succeed({"--root", sender, "list"}).output, "500\tCittà\tSøren & Co\t1.0.0\n");
}

TEST_F(AppManager, PreloadsTheFactorySuitesAndRepairsAFailedRun)
{
    // Binds by position, so the two names fit as long as SuiteFiles holds the JAR before the
    // descriptor.
    const auto [jar, jad] = kCitta.writeTo(scratch("factory"));
    putFile(onPhone(kFactoryList),
            QStringList{"1", "game", jar, jad, kGamesFolder, "0\n"}.join("||").toUtf8());
    // The list names a JAR that cannot be read as one: the run fails and installs nothing.
    putFile(jar, "damaged");
    EXPECT_EQ(run({"preload"}).exitCode, 1);
    EXPECT_EQ(listing(), "");

    // Writes the suite to the same paths again, so the list holds good and a second run can make
    // up for the first.
    kCitta.writeTo(scratch("factory"));
    EXPECT_EQ(succeed({"preload"}).output, "");
    EXPECT_EQ(listing(), "500\tCittà\tSøren & Co\t1.0.0\n");
    EXPECT_THAT(succeed({"properties", "500"}).output, HasSubstr("Preloaded"));
}

TEST_F(AppManager, PreloadsBesideASuiteInstalledUnderAStrictUmask)
{
    // Started by root, the preload runs as another user, who must get in and read the index.
    ASSERT_EQ(::chmod(qUtf8Printable(scratch(".")), 0755), 0);
    // Child processes inherit the umask, so it decides the modes of what the program creates.
    // Under 0022 the factory files and the phone's folders can be read by others. The old value is
    // kept because the umask belongs to the whole test process and must be put back.
    const mode_t usual = ::umask(0022);
    const auto [jar, jad] = kCitta.writeTo(scratch("factory"));
    const QString download = SuiteBuilder{}.writeTo(scratch("files")).jad;
    succeed({"list"});
    putFile(onPhone(kFactoryList),
            QStringList{"1", "game", jar, jad, kGamesFolder, "0\n"}.join("||").toUtf8());

    ::umask(0077);
    // Under 0077 a file is closed to others unless the program sets its mode itself, and this
    // install writes the index that the preload must read.
    succeed({"install", download, "--to", "phone"});
    succeed({"preload"});
    ::umask(usual);
    // The downloaded suite took 500, so 501 shows that the preload read the index and counted on.
    EXPECT_THAT(listing(), HasSubstr("501\tCittà"));
}

TEST_F(AppManager, PrintsAndPicturesEachWindowWithoutAChange)
{
    succeed({"install", kCitta.writeTo(scratch("files")).jad, "--to", "card1"});
    const Snapshot before = snapshotOf(onPhone("/mmc"));
    // The folder for the pictures does not exist yet and is relative to the scratch directory, so
    // the program has to create it.
    const auto show = [this](const QStringList& command) {
        return succeed(QStringList{"--yes", "--screens", "new/pictures"} + command).output;
    };

    EXPECT_THAT(show({"permissions", "20000"}), HasSubstr("Location Based Services"));
    EXPECT_THAT(show({"properties", "20000"}),
                testing::AllOf(HasSubstr("Søren & Co"), HasSubstr("No certificate exists.")));
    EXPECT_THAT(show({"settings", "20000"}), HasSubstr("Do not remove"));
    show({"splash"});

    const QDir pictures(scratch("new/pictures"));
    // The numbers go on from one run to the next, so four separate commands overwrite none of each
    // other's pictures. The names come from the windows' titles in plain lower-case letters, and a
    // window without a title gets the number alone.
    EXPECT_THAT(pictures.entryList(QDir::Files),
                ElementsAre("001-permissions.png", "002-citta.png", "003-citta.png",
                            "004-citta.png", "005.png"));
    const QImage firstTab(pictures.filePath("002-citta.png"));
    EXPECT_EQ(firstTab.size(), QSize(240, 320));
    // Two pictures of the same suite must differ, or the second would show the first tab again.
    EXPECT_TRUE(firstTab != QImage(pictures.filePath("003-citta.png")));
    EXPECT_THAT(changesBetween(before, snapshotOf(onPhone("/mmc"))), IsEmpty());
}

TEST_F(AppManager, OffersThePermissionsOnlyOfASuiteWhoseLevelsTheUserMayChange)
{
    succeed({"install", kCitta.writeTo(scratch("files")).jad, "--to", "phone"});
    const QString registry = onPhone("/diska/.system/java/DownloadApps/MIDlet00500/registry.txt");
    // Moves the installed suite to another domain by editing its registry, without the need for a
    // signed one.
    putFile(registry, contentOf(registry).replace("Domain: Untrusted", "Domain: Manufacturer"));

    const Result refused = run({"--yes", "permissions", "500"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.output, "");
    EXPECT_THAT(refused.errors, HasSubstr("suite 500 is trusted"));
    // The refusal concerns the permissions alone: the properties of the same suite still open.
    EXPECT_THAT(succeed({"--yes", "properties", "500"}).output, HasSubstr("Città"));
}

TEST_F(AppManager, InstallsAndRemovesNativePackagesAndThemes)
{
    // The archive holds one folder with a desktop entry and a program. The folder's name, notes,
    // is the one that appears under apps and later under themes.
    const QString package =
        putFile(scratch("notes.tgz"),
                gzippedTarOf({tarDirectory("notes/"),
                              {"notes/notes.desktop", "[Desktop Entry]\nName=Notes\nExec=run\n"},
                              {"notes/run", "program"}}));
    const QString line = succeed({"install-native", package}).lastLine();
    ASSERT_TRUE(line.startsWith("key=")) << line.toStdString();
    EXPECT_EQ(contentOf(onPhone("/diska/.system/apps/notes/run")), "program");

    // The key that the install printed is what names the package for its removal.
    succeed({"uninstall-native", line.section('=', 1)});
    EXPECT_FALSE(QFile::exists(onPhone("/diska/.system/apps/notes")));

    // The same archive goes in as a theme too, this time with no output at all.
    EXPECT_EQ(succeed({"install-theme", package}).output, "");
    EXPECT_TRUE(QFile::exists(onPhone("/diska/.system/themes/notes/run")));

    const QString junk = putFile(scratch("junk.tgz"), "junk");
    EXPECT_EQ(run({"install-native", junk}).exitCode, 1);
    EXPECT_EQ(run({"install-theme", junk}).exitCode, 1);
    // Covers the installs that worked as well as the two that failed on junk.
    EXPECT_THAT(leftovers(), IsEmpty());
}

} // namespace
} // namespace plix::test
