/*
 * Installs a suite over a copy that the phone lists already, and checks which identifier, index
 * lines, home and data come out. A test first sets the phone up, mostly with given() or
 * givenFiles(), and puts data into the old home with saveData(). Then it installs again, through
 * tryInstall() or through installAsking(), whose answers must be queued in dialogs() beforehand
 * because the install runs to its end within the call. The checks read the phone's own files. They
 * write identifiers as literals, since the first suite in phone memory gets 500 and the first on
 * card1 gets 20000.
 */
#include "engine/manager.h"
#include "tests/engine/engine_test.h"
#include "tests/support/certificates.h"

#include <QRegularExpression>

#include <fstream>
#include <functional>
#include <tuple>

namespace plix::test {
namespace {

class Update : public EngineTest {
protected:
    // Signs the files where download() put them, so the returned paths lead to the signed suite.
    // Suites made here share one signing domain, so one can update another.
    SuiteFiles signedDownload(const SuiteBuilder& suite)
    {
        const SuiteFiles files = download(suite);
        signForDomain(files.jad, files.jar, DomainType::ThirdParty);
        return files;
    }
};

TEST_F(Update, OnOneDeviceKeepsTheIdentifierThePlaceInTheIndexAndTheData)
{
    const Outcome old = given({});
    // Takes 501 and a line of its own behind the old suite's. An update that removed its line and
    // appended a new one would therefore change the order, and one that drew a new identifier
    // would raise maxsuiteid above 00501.
    given({.name = "Later"});
    saveData(old.home);
    // A backup folder left from an earlier time must neither stop the update nor outlive it: the
    // check for _bak below covers this file too.
    putFile(old.home + "_bak/stale", "from long ago");
    const QByteArray index = contentOf(phoneFile("index"));
    dialogs().answer({Key::Left});

    const Outcome out = installAsking(download({.version = "1.1"}));

    EXPECT_EQ(std::tuple(out.status, out.updating, out.id, out.oldId),
              std::tuple(Status::Success, true, 500, 500));
    EXPECT_TRUE(hasData(out.home));
    // Only the first 1.0.0 gives way to 1.1, and that is the one in Chess's line. All other bytes,
    // the identifier and the order of the lines included, must be as before.
    EXPECT_EQ(contentOf(phoneFile("index")),
              QByteArray(index).replace(index.indexOf("1.0.0"), 5, "1.1"));
    EXPECT_EQ(contentOf(phoneFile("maxsuiteid")), "00501");
    // The marker holds the old identifier and then the new one, which are equal here. Across
    // devices they differ, as in 00500,20000.
    EXPECT_EQ(contentOf(marker(".updatingid")), "00500,00500");
    EXPECT_THAT(snapshot().keys().filter("_bak"), IsEmpty());
    EXPECT_EQ(dialogs().transcript().last().text, "Updating: Chess");
    EXPECT_THAT(dialogs().progressValues(),
                ElementsAre(0, 2, 3, 4, 5, 9, 12, 13, 14, 15, 16, 17, 20));
}

TEST_F(Update, AcrossDevicesTakesANewIdentifierAndLeavesNothingBehind)
{
    saveData(given({}).home);

    const Outcome out = tryInstall(download({.version = "2"}), AM_Global::Card1);

    EXPECT_EQ(std::tuple(out.status, out.updating, out.id, out.oldId),
              std::tuple(Status::Success, true, 20000, 500));
    EXPECT_TRUE(hasData(out.home));
    EXPECT_EQ(contentOf(marker(".updatingid")), "00500,20000");
    EXPECT_EQ(contentOf(phoneFile("index")), "");
    EXPECT_TRUE(contentOf(cardFile("index_card1")).startsWith("20000||Chess||Example Games||2||"));
    // The pattern is matched against paths, so it finds an old home such as MIDlet00500 but not
    // the 00500 that the marker holds as its content.
    EXPECT_THAT(snapshot().keys().filter(QRegularExpression("_bak|00500")), IsEmpty());
}

TEST_F(Update, FromAJarAloneAsksAboutTheVersionAndTheData)
{
    const Outcome old = given({});
    saveData(old.home);

    // Left agrees to the install, Right declines at the version question. The install ends there
    // as cancelled, with the old data untouched.
    dialogs().answer({Key::Left, Key::Right});
    EXPECT_EQ(installAsking(download({.withJad = false})).status, Status::UserCancelled);
    EXPECT_EQ(dialogs().prompts()[1].text,
              "The currently installed version of Chess is the same as the new one.");
    EXPECT_TRUE(hasData(old.home));

    // Empties the transcript, so that prompts() counts from the first question of the second
    // install.
    dialogs().clearTranscript();
    // Yes to the install, yes to the newer version, no to keeping the data: the update succeeds
    // and the saved files are gone.
    dialogs().answer({Key::Left, Key::Left, Key::Right});
    EXPECT_EQ(installAsking(download({.version = "1.2", .withJad = false})).status,
              Status::Success);
    ASSERT_THAT(dialogs().prompts(),
                ElementsAre(titled("Chess"), titled("Update Version"), titled("Keep Data")));
    EXPECT_EQ(dialogs().prompts()[1].text,
              "A newer version of Chess is available.\nCurrent version: 1.0.0\nNew version: 1.2\n"
              "Would you like to update to the newer version?");
    EXPECT_THAT(snapshotOf(old.home).keys().filter(QRegularExpression("scores|book")), IsEmpty());
}

// While the user decides, the phone changes under the update: it fails, and says that the phone
// changed, whatever it was that changed.
TEST_F(Update, ThatFindsThePhoneChangedAfterAskingFailsWithAGeneralFailure)
{
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"marker left", [&] { putFile(marker(".installingid"), "00501"); }},
        {"suite updated",
         [&] {
             putFile(phoneFile("index"),
                     contentOf(phoneFile("index")).replace("||1.0.0||", "||1.1||"));
         }},
        {"suite removed", [&] { putFile(phoneFile("index"), ""); }},
    };
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        // Each case gets a phone of its own, named after it, so that no marker or index of one
        // case reaches the next.
        usePhone(what);
        given({});
        bool changed = false;
        dialogs().acceptAll();
        // Keep Data is the last of the three questions, so the version has been compared by the
        // time the phone changes. The flag lets the change happen once, and shows afterwards that
        // the question did come up.
        dialogs().watch([&](const Screen& screen) {
            if (!changed && screen.read().title == "Keep Data") {
                changed = true;
                change();
            }
        });

        // Without a descriptor the install asks about the data, which is the moment that the
        // watcher waits for.
        const SuiteFiles files = download({.version = "1.2", .withJad = false});
        J2ME_PLIX_Manager manager(files.jar, files.jad, {}, {}, AM_Global::Phone);
        bool updating = false;
        int id = -1;
        int oldId = -1;
        int size = 0;
        QString name;
        QString home;
        QString icon;
        QString notifyUrl;
        EXPECT_EQ(manager.install(updating, id, oldId, size, name, home, icon, notifyUrl, true),
                  Status::GeneralFailure);
        EXPECT_TRUE(changed);
        // The watcher refers to variables of this round, so it has to go before they do.
        dialogs().watch({});
    }
}

TEST_F(Update, ByTheSameSignerKeepsTheDataWithoutAsking)
{
    saveData(givenFiles(signedDownload({})).home);
    dialogs().answer({Key::Left});

    // The other file name shows that the old suite is not found by what its files are called.
    const Outcome out = installAsking(signedDownload({.version = "2", .baseName = "elsewhere"}));

    EXPECT_EQ(out.status, Status::Success);
    EXPECT_TRUE(hasData(out.home));
}

TEST_F(Update, IsRefusedWhenOlderUnsignedOrRunning)
{
    // Compared as text, 1.9 would come after 1.10. Compared number by number, 9 is less than 10,
    // so 1.9 is the older version and is refused.
    saveData(givenFiles(signedDownload({.version = "1.10"})).home);
    // Takes its snapshot at each call, so a running marker written just before belongs to the
    // state that must stay the same.
    const auto expectRefusal = [&](const SuiteFiles& files, int status) {
        const Snapshot before = state();
        EXPECT_EQ(tryInstall(files).status, status);
        EXPECT_THAT(changesBetween(before, state()), IsEmpty());
    };

    expectRefusal(signedDownload({.version = "1.9"}), Status::AlreadyInstalled);
    expectRefusal(download({.version = "2"}), Status::AuthorizationFailure);
    putFile(path("/tmp/.javarunningid"), "00500\n");
    expectRefusal(signedDownload({.version = "2"}), Status::SuiteRunning);
    // A marker that names no identifier does not count as nothing running: the update is refused,
    // with another status.
    putFile(path("/tmp/.javarunningid"), "junk");
    expectRefusal(signedDownload({.version = "2"}), Status::GeneralFailure);
}

TEST_F(Update, NeedsTheWholeNameAndVendorToMatch)
{
    // Acme is the beginning of Acme Ltd, so a comparison that stopped at the shorter vendor would
    // take the second suite for an update.
    given({.name = "Game", .vendor = "Acme Ltd"});

    const Outcome out = given({.name = "Game", .vendor = "Acme"});

    EXPECT_FALSE(out.updating);
    EXPECT_EQ(contentOf(phoneFile("index")).count('\n'), 2);
}

TEST_F(Update, ReplacesABrokenCopyWithAFreshInstall)
{
    const Outcome old = given({});
    // The index still lists the suite, but its home has lost the registry. The install is then no
    // update: it takes 501, reports 500 as the old identifier and removes the old home.
    QFile::remove(old.home + "/registry.txt");

    const Outcome out = given({});

    EXPECT_EQ(std::tuple(out.updating, out.id, out.oldId), std::tuple(false, 501, 500));
    EXPECT_FALSE(QFile::exists(old.home));
    EXPECT_EQ(contentOf(phoneFile("index")).count('\n'), 1);
}

TEST_F(Update, TouchesNoDirectoryThatACardsIndexPointsAt)
{
    const Outcome victim = given({.name = "Bank"});
    saveData(victim.home);
    const Snapshot before = snapshotOf(victim.home);
    // Both card lines claim the home of Bank, which lies in phone memory: one under Bank's own
    // identifier, one under an identifier of the card. Replacing either listed copy would delete
    // Bank's files.
    const QByteArray tail = "||Chess||Example Games||1||" + victim.home.toUtf8() + "||x\n";
    putFile(cardFile("index_card1"), "00500" + tail + "20000" + tail);
    putFile(cardFile("maxsuiteid_card1"), "20000");

    const QByteArray cardIndex = contentOf(cardFile("index_card1"));

    // A new copy beside the listed one would leave that for good.
    EXPECT_EQ(tryInstall(download({})).status, Status::GeneralFailure);
    EXPECT_EQ(contentOf(cardFile("index_card1")), cardIndex);
    EXPECT_THAT(changesBetween(before, snapshotOf(victim.home)), IsEmpty());
}

TEST_F(Update, KeepsDatabaseFilesWhoseNamesAreNotUtf8)
{
    // The byte E9 followed by an s is not valid UTF-8, and a QString could not carry it unchanged.
    // The path therefore stays a std::string, for writing as for reading.
    const std::string file = given({}).home.toStdString() + "/Files/r\xE9sultats.db";
    std::ofstream(file) << "saved";

    given({.version = "2"});

    EXPECT_TRUE(std::ifstream(file).is_open());
}

TEST_F(Update, LeavesALinkAmongTheOldDataBehindAndKeepsTheRest)
{
    saveData(given({}, AM_Global::Card1).home);
    const QString home = J2ME_PLIX_GetSuiteHome(20000);
    const QString secret = putFile(scratch("secret"), "key");
    ASSERT_TRUE(QFile::link(secret, home + "/Files/steal.db"));
    const SuiteFiles update = download({.version = "2"});

    EXPECT_EQ(tryInstall(update, AM_Global::Card1).status, Status::Success);

    // Asks for the home again, as the update may have put it elsewhere.
    const QString updated = J2ME_PLIX_GetSuiteHome(20000);
    EXPECT_TRUE(hasData(updated));
    // QFile::exists() follows links and would report a dangling one as absent, so the link itself
    // is looked for as well.
    EXPECT_FALSE(QFileInfo(updated + "/Files/steal.db").isSymLink() ||
                 QFile::exists(updated + "/Files/steal.db"));
    EXPECT_EQ(contentOf(secret), "key");
}

} // namespace
} // namespace plix::test
