#include "tests/javapm/manager_fixture.h"
#include "tests/support/files.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>

#include <functional>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace plix::test {
namespace {

using testing::IsEmpty;

constexpr int kCardSuite = 20000;
constexpr int kPhoneSuite = 500;

/// A card index larger than any that real suites can fill.
constexpr qint64 kHugeIndex = qint64{64} << 20;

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
};

class HostileCards : public HostileCard, public testing::WithParamInterface<Attack> {
protected:
    struct Operation {
        const char* what;
        std::function<bool()> run;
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
             }},
            {"uninstall", [this] { return manager.uninstall(kCardSuite, false, 0); }},
            {"move to the phone",
             [this] { return manager.moveToPhone(kCardSuite, AM_Global::Phone); }},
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
    {"JavaHomeIsALink", [](HostileCard& test) { test.divert(kJavaHome); }},
    {"JamInfoIsALink", [](HostileCard& test) { test.divert(kJavaHome + "/JAMInfo"); }},
    {"DownloadAppsIsALink", [](HostileCard& test) { test.divert(kJavaHome + "/DownloadApps"); }},
    {"SuiteHomeIsALink", [](HostileCard& test) { test.divert(kCardHome); }},
    {"FilesIsALink", [](HostileCard& test) { test.divert(kCardHome + "/Files"); }},
    {"RmsIsALink", [](HostileCard& test) { test.divert(kCardHome + "/rms"); }},
    {"IndexNamesTheVictim",
     [](HostileCard& test) { nameVictimInPlaceOfHome(test, kJavaHome + "/JAMInfo/index_card1"); }},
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

INSTANTIATE_TEST_SUITE_P(Each, HostileCards, testing::ValuesIn(kAttacks),
                         [](const testing::TestParamInfo<Attack>& info) {
                             return info.param.name;
                         });

} // namespace
} // namespace plix::test
