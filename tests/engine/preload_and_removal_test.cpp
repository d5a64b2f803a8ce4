/*
 * Puts suites onto a phone from a factory folder and takes suites off again, then judges the
 * result by the files, index lines, permissions and push registrations that are left. Within a
 * test the calls build on each other: the index, the last identifier, the markers and the
 * notification list that one call writes are read by the next, so their order matters. Where
 * nothing may change, a snapshot from before the call is compared with one from after it. Two
 * preload tests repeat their scenario with the first, second, third and so on file operation
 * disturbed, until a round ends without a fault.
 */
#include "engine/removal.h"
#include "security/permission_store.h"
#include "tests/engine/engine_test.h"
#include "tests/support/fault_injection.h"

namespace plix::test {
namespace {

class Preload : public EngineTest {
protected:
    // Writes the suite outside the folders that suites are installed to. A preloaded suite only
    // links to these files, so they must outlive the call and a later removal must leave them
    // alone.
    SuiteFiles factory(const SuiteBuilder& suite) { return suite.writeTo(path("/factory")); }
};

TEST_F(Preload, LinksTheFilesAndTrustsTheSuite)
{
    // Each extra attribute has its check below: the icon becomes a file of its own, the
    // confirmation text must not reach registry.txt, and the push entry gives one registration.
    const SuiteFiles files =
        factory({.attributes = {{"MIDlet-Icon", "/i.png"}},
                 .jadAttributes = {{"MIDlet-Delete-Confirm", "Sure?"},
                                   {"MIDlet-Push-1", "sms://:7, games.Chess, *"}},
                 .entries = {{"i.png", "icon"}}});

    const Outcome out = preload(files);

    ASSERT_EQ(out.status, Status::Ok);
    // Without a device argument the suite goes under SystemApps but takes its number, 500, from
    // the phone's range. The number is padded to five digits in the folder's name and in the
    // index.
    EXPECT_EQ(out.home, javaHome() + "/SystemApps/MIDlet00500");
    EXPECT_EQ(out.icon, "Files/suiteicon.png");
    // The third and fourth fields, which an installed suite fills with its vendor and version, are
    // single blanks here. The last field is a path relative to the Java home, without a file
    // extension.
    EXPECT_EQ(contentOf(phoneFile("index")), "00500||Chess|| || ||" + out.home.toUtf8() +
                                                 "||SystemApps/MIDlet00500/Files/chess\n");
    const Snapshot placed = snapshotOf(out.home);
    // A snapshot shows a link as an arrow and its target, and a plain file as its content. So the
    // jar and the descriptor stay where they were, while the icon is really copied out.
    EXPECT_EQ(placed["Files/chess.jar"], "-> " + files.jar.toUtf8());
    EXPECT_EQ(placed["Files/chess.jad"], "-> " + files.jad.toUtf8());
    EXPECT_EQ(placed["Files/suiteicon.png"], "icon");
    EXPECT_TRUE(placed["registry.txt"].contains("Is-Trusted: 1\n"));
    EXPECT_FALSE(placed["registry.txt"].contains("Sure?"));
    EXPECT_EQ(J2ME_PLIX_GetPermission(500, kHttpPermission), char(J2ME_SEC_Permission::ALLOW));
    EXPECT_EQ(pushRegistry().registrations().size(), 1);
    // Like an install's, for the caller to remove once it has registered the suite.
    EXPECT_EQ(contentOf(marker(".installingid")), "00500");
}

TEST_F(Preload, TheFactoryAreaTakesEachSuiteOnce)
{
    // Suites preloaded for this device are numbered from 0, apart from the phone's that begin at
    // 500. A different name is enough to make the second one another suite, while the third has
    // the first one's name again and is refused.
    EXPECT_EQ(preload(factory({}), AM_Global::Preload).id, 0);
    EXPECT_EQ(preload(factory({.name = "Chess 2"}), AM_Global::Preload).id, 1);

    dialogs().answer({Key::Left});
    EXPECT_EQ(preload(factory({}), AM_Global::Preload).status, Status::AlreadyPreloaded);
}

TEST_F(Preload, NeverTakesThePlaceOfADownloadedCopy)
{
    // Saved data makes the downloaded copy worth more than its program files: the comparison below
    // would also show the loss of that data.
    saveData(given({}).home);
    const SuiteFiles files = factory({});
    // Taken after the factory files are written, so that writing them does not count as a change
    // made by the preload.
    const Snapshot before = state();

    EXPECT_EQ(preload(files).status, Status::AlreadyPreloaded);
    EXPECT_THAT(changesBetween(before, state()), IsEmpty());
}

TEST_F(Preload, NamesTheSuiteWhoseEntriesFailSoThatItCanBeRemoved)
{
    EXPECT_EQ(preload({putFile(path("/factory/junk.jar"), "junk"), ""}).status, Status::InvalidJar);

    // The suite has no class called No, so its entry is refused. The outcome must carry the
    // identifier and the home all the same, because the caller needs them to clear up.
    const Outcome out = preload(factory({.jadAttributes = {{"MIDlet-Push-1", "sms://:7, No, *"}}}));

    EXPECT_EQ(out.status, Status::PushRegistrationFailure);
    // Removing the suite deletes the links in its home but must not follow them: the jar in the
    // factory folder is still there afterwards.
    EXPECT_EQ(J2ME_PLIX_Deinstall(out.id, 0), Status::Ok);
    EXPECT_FALSE(QFile::exists(out.home));
    EXPECT_TRUE(QFile::exists(path("/factory/chess.jar")));
}

TEST_F(Preload, LeavesNothingBehindWhicheverFileOperationFails)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();

    // Round n lets the nth file operation fail, on a phone of its own so that no earlier round's
    // remains interfere. An empty fault means that the preload made fewer than n operations, which
    // ends the loop.
    for (int nth = 1;; ++nth) {
        usePhone(QString::number(nth));
        const SuiteFiles files = factory({});
        const Snapshot before = state();
        Outcome out;
        const Fault fault = failFileOperation(nth, [&] { out = preload(files); });
        if (fault.isEmpty())
            break;

        SCOPED_TRACE(qPrintable(fault));
        // Some failures may be harmless, so success is allowed, but only with the permission in
        // place. A failure reported to the caller must have undone everything.
        if (out.status == Status::Ok)
            EXPECT_EQ(J2ME_PLIX_GetPermission(out.id, kHttpPermission),
                      char(J2ME_SEC_Permission::ALLOW));
        else
            EXPECT_THAT(changesBetween(before, state()), IsEmpty());
    }
}

TEST_F(Preload, APowerCutInTheVeryFirstOneDoesNotBlockTheDevice)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();

    // A cut leaves whatever was written up to then, with no chance to undo it. The second preload
    // runs on that same phone and must succeed from each such state, including those with a suite
    // but no index yet.
    for (int nth = 1;; ++nth) {
        usePhone(QString::number(nth));
        const SuiteFiles files = factory({});
        const Fault fault = cutPowerAtFileOperation(nth, [&] { preload(files); });
        if (fault.isEmpty())
            break;
        EXPECT_EQ(preload(files).status, Status::Ok) << qPrintable(fault);
    }

    // A suite whose index is lost is not mistaken for that, once its marker is gone as the
    // package manager removes it.
    QFile::remove(marker(".installingid"));
    // The phone is still that of the last round, in which no cut happened, so a complete suite is
    // in place when its index disappears. Taking this phone for an empty one would give the
    // suite's number away again.
    QFile::remove(phoneFile("index"));
    EXPECT_EQ(preload(factory({})).status, Status::IoError);
}

using Removal = EngineTest;

TEST_F(Removal, DropsTheSuiteAndQueuesItsNotification)
{
    // The first suite lives on the card and the second on the phone, yet both addresses must end
    // up in the phone's one list, in the order of removal.
    const Outcome first = given({.attributes = {{"MIDlet-Delete-Notify", "http://a"}},
                                 .jadAttributes = {{"MIDlet-Push-1", "sms://:7, games.Chess, *"}}},
                                AM_Global::Card1);
    EXPECT_EQ(J2ME_PLIX_Deinstall(first.id, 0), Status::Ok);
    const Outcome second = given({.attributes = {{"MIDlet-Delete-Notify", "http://b"}}});
    EXPECT_EQ(J2ME_PLIX_Deinstall(second.id, 0), Status::Ok);

    EXPECT_THAT(snapshot().keys().filter("MIDlet"), IsEmpty());
    EXPECT_THAT(pushRegistry().registrations(), IsEmpty());
    EXPECT_EQ(contentOf(cardFile("index_card1")), "");
    EXPECT_EQ(contentOf(phoneFile("deletenotifylist")), "http://a\nhttp://b\n");

    // Numbers are not used again after a removal: the second suite had 500, so this one gets 501
    // although the phone's index has no suite left.
    const Outcome next = given({});
    EXPECT_EQ(next.id, second.id + 1);
    EXPECT_THAT(next.deleteNotifyUrls, ElementsAre("http://a", "http://b"));
    // Installing only reports the queued addresses; this call is what empties the list, so the
    // install after it reports none.
    EXPECT_EQ(J2ME_PLIX_RemoveDeleteNotifyList(), Status::Ok);
    EXPECT_THAT(given({}).deleteNotifyUrls, IsEmpty());
}

// A card's registry file is anyone's to write, and the list is handed on to whatever posts it.
TEST_F(Removal, QueuesACardsNotificationAsOnePrintableLine)
{
    const Outcome suite =
        given({.attributes = {{"MIDlet-Delete-Notify", "http://a"}}}, AM_Global::Card1);
    const QString registry = suite.home + "/registry.txt";
    // The length is given because a zero byte would otherwise end the text: 12 bytes of address, a
    // carriage return, 13 of header, a zero byte, an escape, three for [2J and a delete make 32.
    // Each of the four control bytes is a blank in the line expected below.
    const QByteArray forged("http://evil/\rX-Injected: 1\0\x1b[2J\x7f", 32);
    putFile(registry, contentOf(registry).replace("http://a", forged));
    // A second, ordinary address shows where the first one's line ends.
    const Outcome plain =
        given({.name = "Go", .attributes = {{"MIDlet-Delete-Notify", "http://b"}}});

    EXPECT_EQ(J2ME_PLIX_Deinstall(suite.id, 0), Status::Ok);
    EXPECT_EQ(J2ME_PLIX_Deinstall(plain.id, 0), Status::Ok);
    EXPECT_EQ(contentOf(phoneFile("deletenotifylist")),
              "http://evil/ X-Injected: 1  [2J \nhttp://b\n");
}

TEST_F(Removal, OfARunningSuiteNeedsTheFlag)
{
    const Outcome suite = given({});
    setRunning(suite.id);
    dialogs().answer({Key::Left});

    // The refusal also tells the user, which is what the queued key answers. The same call with
    // the flag then succeeds, though the suite is still marked as running.
    EXPECT_EQ(J2ME_PLIX_Deinstall(suite.id, 0), Status::SuiteRunning);
    EXPECT_EQ(dialogs().prompts()[0].text, "Cannot uninstall while the application is running.");
    EXPECT_TRUE(QFile::exists(suite.home));
    EXPECT_EQ(J2ME_PLIX_Deinstall(suite.id, J2ME_PLIX_DEINSTALL_RUNNING), Status::Ok);
    EXPECT_EQ(J2ME_PLIX_Deinstall(-1, 0), Status::NotFound);
}

TEST_F(Removal, OfASuiteOnAnAbsentCardFailsAndKeepsItsRegistrations)
{
    given({.jadAttributes = {{"MIDlet-Push-1", "sms://:7, games.Chess, *"}}}, AM_Global::Card1);
    removeCard();

    // The first suite on this card has number 20000. With the card out its files cannot be
    // deleted, and dropping the registrations alone would leave a suite without them once the card
    // is back.
    EXPECT_EQ(J2ME_PLIX_Deinstall(20000, 0), Status::IoError);
    EXPECT_EQ(pushRegistry().registrations().size(), 1);
}

TEST_F(Removal, RepairsALostLastIdentifier)
{
    given({.name = "A"});
    given({.name = "B"});

    // A has 500 and B has 501. With the file gone, the highest number in the index, 501, is
    // written back while 500 is being removed.
    QFile::remove(phoneFile("maxsuiteid"));
    EXPECT_EQ(J2ME_PLIX_Deinstall(500, 0), Status::Ok);
    EXPECT_EQ(contentOf(phoneFile("maxsuiteid")), "00501");

    // An empty file counts as lost too. The last suite goes with this call, so no number can be
    // worked out and the folder ends up empty.
    putFile(phoneFile("maxsuiteid"), "");
    EXPECT_EQ(J2ME_PLIX_Deinstall(501, 0), Status::Ok);
    EXPECT_THAT(snapshotOf(phoneFile("")), IsEmpty());
}

TEST_F(Removal, TakesNoLastIdentifierFromALineOfAnotherDevice)
{
    const Outcome suite = given({});
    // 20005 lies in a card's range but stands in the phone's index. If it were taken as the
    // phone's highest number, the next suite on the phone would get 20006. The line itself must
    // survive byte for byte.
    const QByteArray foreign = "20005||X||Y||1.0||/nowhere||DownloadApps/MIDlet20005/Files/x\n";
    putFile(phoneFile("index"), contentOf(phoneFile("index")) + foreign);
    QFile::remove(phoneFile("maxsuiteid"));

    EXPECT_EQ(J2ME_PLIX_Deinstall(suite.id, 0), Status::Ok);
    EXPECT_EQ(contentOf(phoneFile("index")), foreign);
    EXPECT_FALSE(QFile::exists(phoneFile("maxsuiteid")));
}

TEST_F(Removal, DeletesNothingThatACardsIndexPointsAt)
{
    const QString victim = putFile(scratch("etc/passwd"), "root");
    // The plus sign turns the lambda into a plain function pointer, so that both elements of the
    // list have the same type.
    for (const auto remove :
         {+[](int id) { return J2ME_PLIX_Deinstall(id, 0); }, J2ME_PLIX_Remove}) {
        const QByteArray index = "20000||A||B||1||" + scratch("etc").toUtf8() + "||x\n";
        putFile(cardFile("index_card1"), index);
        putFile(cardFile("maxsuiteid_card1"), "20000");

        // Dropping the line would leave the suite's real directory, if any, unlisted.
        EXPECT_LT(remove(20000), Status::Ok);
        EXPECT_EQ(contentOf(victim), "root");
        EXPECT_EQ(contentOf(cardFile("index_card1")), index);
    }
}

TEST_F(Removal, AfterAMoveTakesFromALeftoverBackupOnlyWhatWasLost)
{
    // The suites get 500 to 503 in this order, so lines[0] is Moved, lines[1] Uninstalled,
    // lines[2] Lost and lines[3] Newer.
    for (const char* name : {"Moved", "Uninstalled", "Lost", "Newer"})
        given({.name = name});
    const QList<QByteArray> lines = contentOf(phoneFile("index")).split('\n');
    ASSERT_EQ(J2ME_PLIX_Deinstall(501, 0), Status::Ok);
    // The backup lists 500, 501 and 502, the index 500 and 503. Removing 500 must bring back 502
    // alone: 501 was uninstalled above, and 500 is the one to go. The lines restored follow those
    // already there, hence 503 before 502.
    putFile(phoneFile("index_bak"), lines.first(3).join('\n') + '\n');
    putFile(phoneFile("index"), lines[0] + '\n' + lines[3] + '\n');
    ASSERT_TRUE(QFile::rename(phoneFile("maxsuiteid"), phoneFile("maxsuiteid_bak")));

    EXPECT_EQ(J2ME_PLIX_Remove(500), Status::Ok);

    EXPECT_EQ(snapshotOf(phoneFile("")),
              Snapshot({{"index", lines[3] + '\n' + lines[2] + '\n'}, {"maxsuiteid", "00503"}}));
    EXPECT_THAT(snapshot().keys().filter("00500"), IsEmpty());
}

TEST_F(Removal, AfterAMoveWhoseIndexCannotBeWrittenKeepsTheWholeSuite)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    given({.name = "Staying"});
    const Outcome moved = given({.name = "Moved"});
    // The snapshot includes the suite's directory, so none of its files may go before the index is
    // written. Otherwise the index would go on listing a suite that is partly deleted.
    const Snapshot before = snapshot();

    // As on a full device, or with a link at the index's lock, writing the index fails.
    failFileOperation(1, [&] { EXPECT_EQ(J2ME_PLIX_Remove(moved.id), Status::Failed); });

    EXPECT_THAT(changesBetween(before, snapshot()), IsEmpty());
}

TEST_F(Removal, WipesOnlyTheTreeThatItIsAskedTo)
{
    const Outcome onCard = given({}, AM_Global::Card1);
    const Outcome onPhone = given({.name = "Other"});
    // Gives the system folder some content, so that its removal below has something to delete.
    putFile(J2ME_PLIX_GetMidpSysDir() + "/cache", "x");

    EXPECT_EQ(J2ME_PLIX_CleanDevice(AM_Global::Card1), Status::Ok);
    EXPECT_EQ(J2ME_PLIX_CleanMidpSys(), Status::Ok);

    EXPECT_FALSE(QFile::exists(onCard.home));
    EXPECT_FALSE(QFile::exists(J2ME_PLIX_GetMidpSysDir()));
    EXPECT_TRUE(QFile::exists(onPhone.home));
}

} // namespace
} // namespace plix::test
