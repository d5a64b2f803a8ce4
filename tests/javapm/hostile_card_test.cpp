#include "storage/file_io.h"
#include "storage/suite_queries.h"
#include "tests/javapm/manager_fixture.h"
#include "tests/support/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>

#include <functional>
#include <utility>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plix::test {
namespace {

using testing::IsEmpty;

constexpr int kCardSuite = 20000;
constexpr int kPhoneSuite = 500;

/// A card index larger than any that real suites can fill: just beyond what a record may hold,
/// which is as much as any size shows, and which the tests here read again and again.
constexpr qint64 kHugeIndex = kMaxFileSize + 1;

const SuiteBuilder kOnCard{.name = "Cards", .baseName = "cards"};
const SuiteBuilder kOnPhone{.name = "Phone", .baseName = "phone"};

/// Where the card's files lie, relative to its mount poin
const QString kJavaHome = ".system/java";
const QString kCardHome = kJavaHome + "/DownloadApps/MIDlet20000";

/// A memory card that someone has prepared, with a folder outside the phone as its victim: every
/// level from ".system" down may lead there, and the index and registry may name it.
class HostileCard : public ManagerTest {
public:
    HostileCard() { dialogs().acceptAll(); }

    [[nodiscard]] QString card(const QString& name = {}) const
    {
        return path("/mmc/mmca1/") + name;
    }
    [[nodiscard]] QString victim(const QString& name = {}) const
    {
        return scratch("victim/") + name;
    }

    /// Installs a suite on the card and one on the phone, and copies the card's tree into the
    /// victim folder, so that a link there leads to what looks like the real thing.
    void prepare(const QString& phoneName)
    {
        usePhone(phoneName);
        ASSERT_EQ(install(kOnCard, kToCard1), kCardSuite);
        saveData(kCardSuite);
        ASSERT_EQ(install(kOnPhone), kPhoneSuite);
        QDir(victim()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(victim()));
        outputOf({"cp", "-a", card(".system"), victim(".system")});
        putFile(victim("secret"), "root's own");
    }

    /// Puts a link to the victim's copy in place of a directory of the card.
    void divert(const QString& level) const
    {
        ASSERT_TRUE(QDir(card(level)).removeRecursively());
        ASSERT_TRUE(QFile::link(victim(level), card(level)));
    }

    void rewrite(const QString& file, const QByteArray& from, const QByteArray& to) const
    {
        putFile(card(file), contentOf(card(file)).replace(from, to));
    }

    void replaceIndex(const std::function<bool(const QString&)>& plant) const
    {
        const QString index = card(kJavaHome + "/JAMInfo/index_card1");
        ASSERT_TRUE(QFile::remove(index));
        ASSERT_TRUE(plant(index));
    }

protected:
    /// Everything outside the phone that a test can see: the victim and the test's own folder.
    [[nodiscard]] Snapshot outside(const QString& phoneName) const
    {
        Snapshot all = snapshotOf(scratch(""));
        all.removeIf([&](const auto& entry) { return entry.key().startsWith(phoneName + '/'); });
        return all;
    }

    bool listTerminates() const
    {
        const Ending ending = runProgram(QStringList{"timeout", "20"} +
                                         commandFor(PLIX_BINARY_DIR "/bin/appmanager") +
                                         QStringList{"--root", root(), "list"});
        return ending.exitCode == 0 || ending.exitCode == 1;
    }
};

/// The links, FIFOs and devices below a directory.
QStringList specialFilesIn(const QString& directory)
{
    QStringList found;
    for (const QString& name : snapshotOf(directory).keys()) {
        struct stat status {};
        const QByteArray entry = (directory + '/' + name).toUtf8();
        if (::lstat(entry, &status) != 0 || !(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)))
            found += name;
    }
    return found;
}

struct Attack {
    const char* name;
    std::function<void(HostileCard&)> plant;
    /// Whether the card suite, still listed, can no longer be changed safely, so that any change
    /// of it must fail. (Where the card's index cannot be read, the card suite is not seen.)
    bool blocksTheCardSuite = false;
};

class HostileCards : public HostileCard, public testing::WithParamInterface<Attack> {
protected:
    struct Operation {
        const char* what;
        std::function<bool()> run;
        bool changesTheCardSuite = false;
    };

    std::vector<Operation> operations()
    {
        return {
            {"install to the card",
             [this] { return tryInstall({.name = "Fresh", .baseName = "fresh"}, kToCard1); }},
            {"update onto the phone",
             [this] {
                 SuiteBuilder update = kOnCard;
                 update.version = "2.0";
                 return tryInstall(update, kToPhone);
             },
             true},
            {"uninstall", [this] { return manager.uninstall(kCardSuite, false, 0); }, true},
            {"move to the phone",
             [this] { return manager.moveToPhone(kCardSuite, AM_Global::Phone); }, true},
            {"move to the card",
             [this] { return manager.moveToCard(kPhoneSuite, AM_Global::Card1); }},
            {"first-boot repair", [this] { return manager.verifyPreloadJavaAll() >= 0; }},
            {"list", [this] { return listTerminates(); }},
        };
    }
};

void nameVictimInPlaceOfHome(HostileCard& test, const QString& file)
{
    test.rewrite(file, test.card(kCardHome).toUtf8(), test.victim(kCardHome).toUtf8());
}

const Attack kAttacks[] = {
    {"SystemIsALink", [](HostileCard& test) { test.divert(".system"); }},
    // Whatever lays out the phone would find every folder of the card missing there.
    {"SystemLeadsToAnEmptyFolder",
     [](HostileCard& test) {
         ASSERT_TRUE(QDir(test.card(".system")).removeRecursively());
         ASSERT_TRUE(QDir().mkpath(test.victim("empty")));
         ASSERT_TRUE(QFile::link(test.victim("empty"), test.card(".system")));
     }},
    {"JavaHomeIsALink", [](HostileCard& test) { test.divert(kJavaHome); }},
    {"JamInfoIsALink", [](HostileCard& test) { test.divert(kJavaHome + "/JAMInfo"); }},
    {"DownloadAppsIsALink", [](HostileCard& test) { test.divert(kJavaHome + "/DownloadApps"); },
     true},
    {"SuiteHomeIsALink", [](HostileCard& test) { test.divert(kCardHome); }, true},
    {"FilesIsALink", [](HostileCard& test) { test.divert(kCardHome + "/Files"); }},
    {"RmsIsALink", [](HostileCard& test) { test.divert(kCardHome + "/rms"); }},
    {"IndexNamesTheVictim",
     [](HostileCard& test) { nameVictimInPlaceOfHome(test, kJavaHome + "/JAMInfo/index_card1"); },
     true},
    {"IndexHomeClimbsOut",
     [](HostileCard& test) {
         const QString climbing = "/../../../../../../victim/" + kCardHome;
         test.rewrite(kJavaHome + "/JAMInfo/index_card1", test.card(kCardHome).toUtf8(),
                      (test.card(kCardHome) + climbing).toUtf8());
     },
     true},
    {"IndexHomeIsThePhoneSuites",
     [](HostileCard& test) {
         test.rewrite(kJavaHome + "/JAMInfo/index_card1", test.card(kCardHome).toUtf8(),
                      test.path("/diska/.system/java/DownloadApps/MIDlet00500").toUtf8());
     },
     true},
    {"IndexListsThePhoneSuite",
     [](HostileCard& test) {
         test.rewrite(kJavaHome + "/JAMInfo/index_card1", "20000||", "00500||");
     }},
    {"RegistryNamesTheVictim",
     [](HostileCard& test) { nameVictimInPlaceOfHome(test, kCardHome + "/registry.txt"); }},
    {"IndexIsAFifo",
     [](HostileCard& test) {
         test.replaceIndex(
             [](const QString& index) { return ::mkfifo(index.toUtf8(), 0666) == 0; });
     }},
    {"IndexIsADirectory",
     [](HostileCard& test) {
         test.replaceIndex([](const QString& index) { return QDir().mkdir(index); });
     }},
    {"IndexIsHuge",
     [](HostileCard& test) {
         test.replaceIndex(
             [](const QString& index) { return QFile::resize(putFile(index, ""), kHugeIndex); });
     }},
    {"IndexLockIsALink",
     [](HostileCard& test) {
         const QString lock = test.card(kJavaHome + "/JAMInfo/.index_card1.lock");
         QFile::remove(lock);
         ASSERT_TRUE(QFile::link(test.victim("secret"), lock));
     }},
    {"RmsHoldsAFifo",
     [](HostileCard& test) {
         ASSERT_EQ(::mkfifo(test.card(kCardHome + "/rms/pipe").toUtf8(), 0666), 0);
     }},
    // Without the right to make a device, a FIFO stands in for it.
    {"RmsHoldsAnEndlessDevice",
     [](HostileCard& test) {
         const QByteArray node = test.card(kCardHome + "/rms/zero").toUtf8();
         ASSERT_TRUE(::mknod(node, S_IFCHR | 0666, makedev(1, 5)) == 0 ||
                     ::mkfifo(node, 0666) == 0);
     }},
};

TEST_P(HostileCards, NeverChangeAnythingOutsideThePhoneAndKeepThePhoneUsable)
{
    int scenario = 0;
    for (const Operation& operation : operations()) {
        SCOPED_TRACE(operation.what);
        const QString phoneName = "phone-" + QString::number(++scenario);
        prepare(phoneName);
        GetParam().plant(*this);
        const Snapshot before = outside(phoneName);

        std::ignore = operation.run();
        EXPECT_THAT(changesBetween(before, outside(phoneName)), IsEmpty());
        EXPECT_THAT(specialFilesIn(path("/diska")), IsEmpty());
        // A damaged card is no reason to refuse the phone.
        EXPECT_TRUE(tryInstall({.name = "After", .baseName = "after"}, kToPhone))
            << "status " << manager.lastStatus();
        EXPECT_THAT(changesBetween(before, outside(phoneName)), IsEmpty());
        takePromptTexts();
    }
}

TEST_P(HostileCards, AnOperationOnTheCardSuiteThatFailsChangesNothingOnTheCardOrThePhoneSuite)
{
    int scenario = 0;
    for (const Operation& operation : operations()) {
        if (!operation.changesTheCardSuite)
            continue;
        SCOPED_TRACE(operation.what);
        prepare("card-" + QString::number(++scenario));
        GetParam().plant(*this);
        const Snapshot before = snapshotOf(card());
        const QString phoneSuite = path("/diska/.system/java/DownloadApps/MIDlet00500");
        const Snapshot phoneSuiteBefore = snapshotOf(phoneSuite);

        const bool succeeded = operation.run();
        if (GetParam().blocksTheCardSuite) {
            EXPECT_FALSE(succeeded);
        }
        if (!succeeded) {
            EXPECT_THAT(changesBetween(before, snapshotOf(card())), IsEmpty());
            EXPECT_THAT(changesBetween(phoneSuiteBefore, snapshotOf(phoneSuite)), IsEmpty());
        }
        takePromptTexts();
    }
}

INSTANTIATE_TEST_SUITE_P(Each, HostileCards, testing::ValuesIn(kAttacks),
                         [](const testing::TestParamInfo<Attack>& info) {
                             return info.param.name;
                         });

// The moves refuse a card whose index is not a regular file; the application manager asks first.
TEST_F(HostileCard, NoSuiteOnACardWithoutAReadableIndexCanBeMovedOrSent)
{
    const std::pair<const char*, std::function<bool(const QString&)>> indexes[] = {
        {"a FIFO", [](const QString& index) { return ::mkfifo(index.toUtf8(), 0666) == 0; }},
        {"a directory", [](const QString& index) { return QDir().mkdir(index); }},
    };
    for (const auto& [what, plant] : indexes) {
        SCOPED_TRACE(what);
        prepare(QString("unlisted-") + what[2]);
        ASSERT_EQ(J2ME_PLIX_CheckMovable(kCardSuite, PLIX_MOVE_TO_PHONE), 1);
        replaceIndex(plant);

        EXPECT_EQ(J2ME_PLIX_CheckMovable(kCardSuite, PLIX_MOVE_TO_PHONE), 0);
        EXPECT_LT(J2ME_PLIX_CheckSendAvailable(kCardSuite), 0);
        EXPECT_FALSE(manager.moveToPhone(kCardSuite, AM_Global::Phone));
        takePromptTexts();
    }
}

// A move to the card that was cut off leaves its marker; a card that cannot be settled then must
// not keep suites off the phone.
TEST_F(HostileCard, AMarkerLeftForADamagedCardDoesNotStopThePhone)
{
    for (const QString& level : {kJavaHome + "/JAMInfo", kJavaHome + "/DownloadApps"}) {
        SCOPED_TRACE(level.toStdString());
        prepare("leftover-" + QString::number(level.size()));
        const QString leftover =
            putFile(root() + "/uqxlocal/download/java/JAMInfo/.installingid", "20001");
        divert(level);

        EXPECT_TRUE(tryInstall({.name = "After", .baseName = "after"}, kToPhone))
            << "status " << manager.lastStatus();
        EXPECT_TRUE(tryInstall({.name = "Again", .baseName = "again"}, kToPhone))
            << "status " << manager.lastStatus();
        EXPECT_EQ(contentOf(leftover), "20001"); // to be settled once the card can be
        takePromptTexts();
    }
}

/// Writes the file as another user of the phone would, in a child process.
void writeAsAnotherUser(const QString& file, const QByteArray& bytes)
{
    constexpr uid_t kOtherUser = 1234;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)
            ::_exit(1);
        QFile out(file);
        ::_exit(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() ? 0 : 2);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
}

/// Lets another user reach and write the folder, as the phone's other programs can.
void openToEveryone(const QString& directory)
{
    ASSERT_EQ(::chmod(directory.toUtf8(), 0777), 0);
    letOthersThrough(directory);
}

// The folder of the crash-recovery markers is open to everyone: a marker that root did not write
// itself must not make root finish a removal, an install or an update of a suite.
TEST_F(HostileCard, MarkersThatRootDidNotWriteDecideNothing)
{
    enum class Way { AnotherUsers, WritableForOthers, LinkToRootsFile };
    struct Plant {
        const char* how;
        Way way;
        bool needsRoot;
    };
    // A kernel that does not protect hard links lets anyone link a file of root's that holds
    // suitable bytes, such as an index, under a marker's name. This one refuses it to other users,
    // so root makes the link in their place.
    const Plant plants[] = {{"by another user", Way::AnotherUsers, true},
                            {"writable for others", Way::WritableForOthers, false},
                            {"linked to a file of root's", Way::LinkToRootsFile, true}};
    const std::pair<const char*, QByteArray> markers[] = {
        {".removingid", "00500"}, {".installingid", "00500"}, {".updatingid", "00500,00500"}};
    int scenario = 0;
    for (const Plant& plant : plants) {
        if (plant.needsRoot && ::geteuid() != 0)
            continue;
        for (const auto& [name, content] : markers) {
            SCOPED_TRACE(std::string(name) + ' ' + plant.how);
            prepare("marker-" + QString::number(++scenario));
            const QString jamInfo = root() + "/uqxlocal/download/java/JAMInfo";
            openToEveryone(jamInfo);
            const QString marker = jamInfo + '/' + name;
            switch (plant.way) {
            case Way::AnotherUsers:
                writeAsAnotherUser(marker, content);
                break;
            case Way::WritableForOthers:
                putFile(marker, content);
                ASSERT_EQ(::chmod(marker.toUtf8(), 0666), 0);
                break;
            case Way::LinkToRootsFile: {
                const QString rootsFile = root() + "/uqxlocal/roots-" + name;
                putFile(rootsFile, content);
                ASSERT_EQ(::chmod(rootsFile.toUtf8(), 0644), 0);
                ASSERT_EQ(::link(rootsFile.toUtf8(), marker.toUtf8()), 0);
                break;
            }
            }
            const QByteArray index = contentOf(path("/diska/.system/java/JAMInfo/index"));
            const Snapshot home = snapshotOf(path("/diska/.system/java/DownloadApps/MIDlet00500"));

            EXPECT_TRUE(tryInstall({.name = "After", .baseName = "after"}, kToPhone))
                << "status " << manager.lastStatus();
            EXPECT_TRUE(contentOf(path("/diska/.system/java/JAMInfo/index")).startsWith(index));
            EXPECT_THAT(changesBetween(
                            home, snapshotOf(path("/diska/.system/java/DownloadApps/MIDlet00500"))),
                        IsEmpty());
            takePromptTexts();
        }
    }
}

} // namespace
} // namespace plix::test
