// A leftover marker may be read long after the power cut, with another card in the slot or none.

#include "engine/removal.h"
#include "security/permission_store.h"
#include "tests/engine/engine_test.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

namespace plix::test {
namespace {

// Builds by hand what a power cut leaves behind, such as a renamed directory, a marker or an index
// with its backup, and then lets the next transaction settle it.
class Recovery : public EngineTest {
protected:
    // The suite has both a registration and saved data, so that a recovery that loses either of
    // them shows up in the comparisons.
    Outcome givenPlayed(AM_Global::Device device, const QString& name = "Chess")
    {
        const Outcome suite =
            given({.name = name, .jadAttributes = {{"MIDlet-Push-1", "sms://:7, games.Chess, *"}}},
                  device);
        saveData(suite.home);
        return suite;
    }

    // Moves the whole suite to the name where recovery looks for the old version of an unfinished
    // update. The function returns nothing because a failed ASSERT leaves it with a bare return.
    static void putAside(const Outcome& suite)
    {
        ASSERT_TRUE(QDir().rename(suite.home, suite.home + "_bak"));
    }
};

TEST_F(Recovery, AnotherSuiteUnderTheNewIdentifierDoesNotPassForTheUpdate)
{
    const Outcome old = givenPlayed(AM_Global::Phone);
    givenPlayed(AM_Global::Card1, "From another card");
    const Snapshot before = state();
    putAside(old);
    // The marker names the old identifier, then the new one. Suite 20000 exists and is complete,
    // but it is another suite, so the update never finished and 500 must be moved back to its
    // place.
    putFile(marker(".updatingid"), "00500,20000");

    settle();

    EXPECT_THAT(changesBetween(before, state()), IsEmpty());
}

TEST_F(Recovery, AFinishedUpdateLeavesACopyOnAnotherCardAlone)
{
    givenPlayed(AM_Global::Card1);
    // With the card out, the next install cannot find the copy there and does not update it. Both
    // copies, 20000 and 500, therefore exist once the card is back.
    removeCard();
    givenPlayed(AM_Global::Phone);
    insertCard();
    const Snapshot before = state();
    // Claims an update from 20000 to 500, whose new version is indeed there. Finishing it by
    // deleting the old one would cost the user the card's copy and its data.
    putFile(marker(".updatingid"), "20000,00500");

    settle();

    EXPECT_THAT(changesBetween(before, state()), IsEmpty());
}

TEST_F(Recovery, AStaleMarkerCostsASuiteOnAnAbsentCardNothing)
{
    givenPlayed(AM_Global::Card1);
    const QList<PushRegistration> registrations = pushRegistry().registrations();
    const Snapshot before = state();
    removeCard();

    // What concerns the card alone waits for it; what concerns the phone too is settled now.
    for (const auto& [name, ids, waits] : {std::tuple(".installingid", "20000", true),
                                           std::tuple(".updatingid", "20000,20000", true),
                                           std::tuple(".updatingid", "00500,20000", false)}) {
        // Leaves the suite itself untouched. All three markers are stale, so whatever recovery
        // does about them must not harm it.
        const QString leftover = putFile(marker(name), ids);
        offerRefusedSuite();
        EXPECT_EQ(QFile::exists(leftover), waits) << ids;
        EXPECT_EQ(pushRegistry().registrations(), registrations) << ids;
    }
    // The first round's marker had to wait for the card. Now that it can be settled, its suite is
    // found complete and must not be deleted as a half-finished install.
    insertCard();
    settle();
    EXPECT_THAT(changesBetween(before, state()), IsEmpty());
}

// A transaction on the phone keeps aside the leftover of a card that is out while its own marker
// has the place; a power cut may come before that marker is written, or after it.
TEST_F(Recovery, ALeftoverKeptAsideForACardOutlivesAPowerCutOnThePhone)
{
    // The two values stand for a cut after the phone's own marker was written and for one before
    // it.
    for (const QByteArray inPlace : {"00500,00500", ""}) {
        SCOPED_TRACE(inPlace.toStdString());
        usePhone("kept-" + QString::number(inPlace.size()));
        const Outcome onCard = givenPlayed(AM_Global::Card1);
        givenPlayed(AM_Global::Phone, "Go");
        putAside(onCard);
        putFile(marker(".updatingid_card1"), "20000,20000");
        if (!inPlace.isEmpty())
            putFile(marker(".updatingid"), inPlace);
        removeCard();

        offerRefusedSuite();
        // The phone's part is settled even though the card is out, and the card's leftover must
        // get its usual name back. Under the other name it would be overlooked once the card
        // returns, and the suite would stay renamed.
        EXPECT_EQ(contentOf(marker(".updatingid")), "20000,20000");
        EXPECT_FALSE(QFile::exists(marker(".updatingid_card1")));
        insertCard();
        settle();
        EXPECT_TRUE(hasData(onCard.home));
    }
}

TEST_F(Recovery, AStaleMarkerCostsADamagedSuiteNoData)
{
    for (const char* data : {"/rms/.scores", "/Files/book.idx"}) {
        // The path also serves as the name, so that the second round installs another suite and
        // does not update the first.
        const Outcome suite = tryInstall(download({.name = data}));
        const QString file = putFile(suite.home + data, "saved");
        // Without this file the suite looks like an install that was cut off and could be cleared
        // away, but the user's data in it must prevent that.
        ASSERT_TRUE(QFile::remove(suite.home + "/Files/chess.ss"));

        settle();

        EXPECT_EQ(contentOf(file), "saved");
    }
}

TEST_F(Recovery, AHalfDeletedOldVersionNeverReplacesTheSuite)
{
    const Outcome suite = givenPlayed(AM_Global::Phone);
    // Both copies are now incomplete: the backup has nothing but a jar, and the home loses a file
    // below. The data is only in the home, so putting the backup in its place would destroy it.
    putFile(suite.home + "_bak/Files/chess.jar", "left over");
    ASSERT_TRUE(QFile::remove(suite.home + "/Files/chess.ss"));
    putFile(marker(".updatingid"), "00500,00500");

    settle();

    EXPECT_TRUE(hasData(suite.home));
}

TEST_F(Recovery, ASuiteRemovedSinceTheCutStaysRemoved)
{
    const Outcome old = givenPlayed(AM_Global::Phone);
    putAside(old);
    // This backup and the marker below both still speak for the suite. After the removal neither
    // may bring back its index line, its directory or its registration.
    putFile(phoneFile("index_bak"), contentOf(phoneFile("index")));
    putFile(marker(".updatingid"), "00500,00500");
    ASSERT_EQ(J2ME_PLIX_Deinstall(old.id, 0), Status::Ok);

    settle();

    EXPECT_EQ(contentOf(phoneFile("index")), "");
    EXPECT_THAT(snapshot().keys().filter("MIDlet"), IsEmpty());
    EXPECT_THAT(pushRegistry().registrations(), IsEmpty());
}

TEST_F(Recovery, AnUpdateFindsTheOldVersionThatNoMarkerNamesAnyMore)
{
    const Outcome old = givenPlayed(AM_Global::Card1);
    const QByteArray index = contentOf(cardFile("index_card1"));
    putAside(old);
    putFile(old.home + "/Files/renamed.jar", "half");
    putFile(cardFile("index_card1_bak"), index);
    // The index now names the files of the half-written new version, and the old line is only in
    // the backup. With no marker, the renamed directory and this backup are all that points to the
    // old version.
    putFile(cardFile("index_card1"), QByteArray(index).replace("Files/chess", "Files/renamed"));

    // Also an update that fails leaves it in working order.
    const SuiteFiles unsupported = download({.attributes = {{"MicroEdition-Profile", "MIDP-9"}}});
    EXPECT_EQ(tryInstall(unsupported, AM_Global::Card1).status, Status::IncompatibleProfile);

    EXPECT_TRUE(hasData(old.home));
    EXPECT_EQ(J2ME_PLIX_GetPermission(old.id, kHttpPermission),
              char(J2ME_SEC_Permission::ONE_SHOT));
}

TEST_F(Recovery, FollowsNoLinkInPlaceOfTheOldVersion)
{
    const Outcome victim = givenPlayed(AM_Global::Phone, "Bank");
    const Snapshot before = snapshotOf(victim.home);
    const Outcome suite = givenPlayed(AM_Global::Card1);
    // The marker below says that the old version of 20000 is kept under this name, but the name
    // leads to the phone suite's home. Moving files back or deleting through the link would hit
    // that other suite.
    ASSERT_TRUE(QFile::link(victim.home, suite.home + "_bak"));
    putFile(marker(".updatingid"), "20000,20000");

    settle();

    EXPECT_THAT(changesBetween(before, snapshotOf(victim.home)), IsEmpty());
}

// An install cut off on a device without an index leaves its marker, and another user may put an
// index of theirs in the folder before the next transaction settles the install.
TEST_F(Recovery, RewritesNoIndexThatAnotherUserPutInPlaceOfAMissingOne)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file away";
    constexpr uid_t kOtherUser = 3000;
    const QString jamInfo = javaHome() + "/JAMInfo";
    ASSERT_TRUE(QDir().mkpath(jamInfo));
    // Anyone may create files in this folder, but the sticky bit lets only a file's owner, the
    // folder's owner or root remove or rename them.
    ASSERT_EQ(::chmod(jamInfo.toUtf8(), 01777), 0);
    putFile(marker(".installingid"), "00500");
    // The first line belongs to the install that was cut off, so settling it would normally mean
    // rewriting the index without that line. The copy would belong to root and still contain the
    // second line, which would then count as a listed suite.
    const QByteArray planted = "00500||Cut||Example||1||" +
                               (javaHome() + "/DownloadApps/MIDlet00500").toUtf8() +
                               "||DownloadApps/MIDlet00500/Files/cut\n"
                               "00501||Fake||Faker||1||" +
                               (javaHome() + "/DownloadApps/MIDlet00501").toUtf8() +
                               "||DownloadApps/MIDlet00501/Files/fake\n";
    const QString index = putFile(phoneFile("index"), planted);
    ASSERT_EQ(::chown(index.toUtf8(), kOtherUser, kOtherUser), 0);

    settle();

    EXPECT_EQ(contentOf(index), planted);
    EXPECT_EQ(statOf(index).st_uid, kOtherUser);
    // Starts at a value other than -1, so the result below must come from the call: the other
    // user's index is not read as a list of suites.
    int id = 0;
    J2ME_PLIX_GetSuiteID("Fake", "Faker", id);
    EXPECT_EQ(id, -1);
    // Leaving the index alone does not hold up the recovery, which still finishes and removes its
    // marker.
    EXPECT_FALSE(QFile::exists(marker(".installingid")));
}

} // namespace
} // namespace plix::test
