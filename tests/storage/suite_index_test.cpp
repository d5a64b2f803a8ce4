/*
 * Checks how suites are looked up in the text indexes of four devices: the phone, two cards and
 * the preload area. The fixture writes one index per device, and the tests query them by name,
 * vendor, number or skipvane identifier, often after replacing a file with a forged, missing or
 * unreadable one. Searches over several devices pass over an index they cannot use, while lookups
 * aimed at one device report it with a negative status. Output variables start with wrong values,
 * so that a result left unset is noticed. The last test covers the files that hold each device's
 * last identifier.
 */
#include "package/suite_properties.h"
#include "storage/runtime_entry.h"
#include "storage/suite_index.h"
#include "tests/storage/storage_test.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <utility>

#include <sys/stat.h>

namespace plix::test {
namespace {

/// "Città" as an index holds a name: its UTF-8 bytes, each encoded once more.
constexpr char kStoredName[] = "Citt\xC3\x83\xC2\xA0";

// Seeds 500 to 502 on the phone, 20000, 20001 and a line with an unreadable number on the first
// card, 60000 on the second card and 12 on the preload. Expected values throughout the tests rest
// on these lines, so a change here has to be followed there.
class SuiteIndex : public StorageTest {
protected:
    SuiteIndex()
    {
        // Suite 500 names a home that is not its own, a blank line follows it, 502 has neither
        // vendor nor home, and the last line ends without a newline.
        putFile(onPhone("JAMInfo/index"),
                "00500||Game||Acme Ltd||1.0.2||/j/five||DownloadApps/MIDlet00500/Files/game\n"
                "\n"
                "00501||" +
                    QByteArray(kStoredName) + "||Roma||2.0||" +
                    onPhone("DownloadApps/MIDlet00501").toUtf8() +
                    "||DownloadApps/MIDlet00501/Files/caf\xC3\xA9\n"
                    "00502||Homeless||||3.0||||DownloadApps/MIDlet00502/Files/h");
        // This Game has the vendor Acme exactly, but the phone's Acme Ltd begins the same way,
        // which lets the tests tell device order from the better match.
        putFile(onCard1("JAMInfo/index_card1"),
                "20000||Game||Acme||9.9||" + onCard1("DownloadApps/MIDlet20000").toUtf8() +
                    "||DownloadApps/MIDlet20000/Files/game\n"
                    "20001||Maps||Atlas||1.1||/c1/b||DownloadApps/MIDlet20001/Files/maps\n"
                    "2x002||Broken||Atlas||1.0||/c1/c||DownloadApps/MIDlet20002/Files/broken\n");
        putFile(onCard2("JAMInfo/index_card2"),
                "60000||Notes||Atlas||1.2||/c2/a||DownloadApps/MIDlet60000/Files/notes\n");
        putFile(onPreload("JAMInfo/index_preload"),
                "00012||Clock|| || ||/p/SystemApps/MIDlet00012||SystemApps/MIDlet00012/Files/c\n");
    }

    /// The identifier, version and device, or "none".
    static QString existing(const QString& name, const QString& vendor)
    {
        // These values are the opposite of a miss, so a lookup that finds nothing must itself
        // reset them to false, -1 and an empty version. The status is 0 in both cases; only exists
        // tells them apart.
        bool exists = true;
        int id = 7;
        QString version = "stale";
        AM_Global::Device device{};
        EXPECT_EQ(J2ME_PLIX_CheckExist(name, vendor, exists, id, version, device), 0);
        if (exists)
            return QString("%1 %2 on %3").arg(id).arg(version).arg(device);
        EXPECT_EQ(id, -1);
        EXPECT_EQ(version, "");
        return "none";
    }

    // A miss is no error here either: the status stays 0 and the identifier becomes -1.
    static int suiteId(const QString& name, const QString& vendor)
    {
        int id = 7;
        EXPECT_EQ(J2ME_PLIX_GetSuiteID(name, vendor, id), 0);
        return id;
    }

    // The vendor comes first, the reverse of the order in suiteId().
    static QByteArray externId(const char* vendor, const char* name)
    {
        return taken(J2ME_PLIX_GetSuiteIDExtern(vendor, name));
    }
};

TEST(IndexLine, SplitsAtEverySeparatorAndKeepsEmptyFields)
{
    // Only a double bar separates, so "a|b" stays one field, and the four bars after it enclose an
    // empty vendor. Fields count from 1 to 6; other numbers give an empty text.
    const QString line = "00500||a|b||||1.0||/home||id";
    const std::pair<int (*)(QString, QString&), QString> fields[] = {
        {J2ME_PLIX_GetIndexItem_SuiteID, "00500"},
        {J2ME_PLIX_GetIndexItem_SuiteName, "a|b"},
        {J2ME_PLIX_GetIndexItem_Vendor, ""},
        {J2ME_PLIX_GetIndexItem_Version, "1.0"},
        {J2ME_PLIX_GetIndexItem_InstallDir, "/home"},
        {J2ME_PLIX_GetIndexItem_SkipvaneSuiteID, "id"},
    };
    for (const auto& [get, expected] : fields) {
        QString field = "stale";
        EXPECT_EQ(get(line, field), 0);
        EXPECT_EQ(field, expected);
    }
    for (const int n : {-1, 0, 7})
        EXPECT_EQ(J2ME_PLIX_GetIndexItem(line, n), "") << n;
}

TEST_F(SuiteIndex, GivesTheSuiteHomeOrTheDefaultOne)
{
    // 501 and 20000 take the home from their lines. 502 has an empty home field and 13 has no
    // line, so their homes are built from the number, padded to five digits, on the device whose
    // range holds it. 100000 belongs to no device.
    EXPECT_EQ(J2ME_PLIX_GetSuiteHome(501), onPhone("DownloadApps/MIDlet00501"));
    EXPECT_EQ(J2ME_PLIX_GetSuiteHome(20000), onCard1("DownloadApps/MIDlet20000"));
    EXPECT_EQ(J2ME_PLIX_GetSuiteHome(502), onPhone("DownloadApps/MIDlet00502"));
    EXPECT_EQ(J2ME_PLIX_GetSuiteHome(13), onPreload("DownloadApps/MIDlet00013"));
    EXPECT_EQ(J2ME_PLIX_GetSuiteHome(100000), "");

    // A home under SystemApps is accepted as well, provided that its folder carries the suite's
    // own number.
    putFile(onPhone("JAMInfo/index"),
            "00501||A||B||1||" + onPhone("SystemApps/MIDlet00501").toUtf8() + "||x\n");
    EXPECT_EQ(J2ME_PLIX_GetSuiteHome(501), onPhone("SystemApps/MIDlet00501"));
}

TEST_F(SuiteIndex, GivesNoSkipvaneIdentifierOutsideTheSuitesOwnFiles)
{
    // The first path belongs to another suite, the next two start in the right folder but use ".."
    // and the last leaves the store altogether. Comparing only the start of the path would let the
    // middle two through.
    for (const char* forged :
         {"DownloadApps/MIDlet20001/Files/game", "DownloadApps/MIDlet20000/Files/../../x",
          "DownloadApps/MIDlet20000/Files/..", "../../../etc/passwd"}) {
        SCOPED_TRACE(forged);
        putFile(onCard1("JAMInfo/index_card1"), QByteArray("20000||Game||Acme||1||") +
                                                    onCard1("DownloadApps/MIDlet20000").toUtf8() +
                                                    "||" + forged + '\n');
        QString javaHome;
        QString skipvaneId = "stale";
        EXPECT_EQ(J2ME_PLIX_GetSkipvaneSuiteId(20000, javaHome, skipvaneId), -4);
        EXPECT_EQ(skipvaneId, "");
    }
}

TEST_F(SuiteIndex, GivesNoHomeThatALineNamesOutsideTheSuitesOwn)
{
    // Any program may write the phone's index, and a card's comes from outside.
    for (const QString& forged : {QString("/moved"), onPhone("DownloadApps/MIDlet00500"),
                                  onPhone("DownloadApps/MIDlet00501/../MIDlet00500"),
                                  onCard1("DownloadApps/MIDlet20001")}) {
        SCOPED_TRACE(forged.toStdString());
        putFile(onPhone("JAMInfo/index"), "00501||Game||Roma||1||" + forged.toUtf8() + "||x\n");
        putFile(onCard1("JAMInfo/index_card1"),
                "20000||Game||Acme||1||" + forged.toUtf8() + "||x\n");
        // A home that is present but refused is not replaced by the default one, as an empty field
        // would be. The record stores lie below the home, so their lookup fails too.
        for (const auto& [id, device, vendor] : {std::tuple(501, AM_Global::Phone, "Roma"),
                                                 std::tuple(20000, AM_Global::Card1, "Acme")}) {
            EXPECT_EQ(J2ME_PLIX_GetSuiteHome(id), "");
            QString rms = "stale";
            EXPECT_EQ(J2ME_PLIX_GetRmsByNameVendorDevice("Game", vendor, device, rms), -1);
            EXPECT_EQ(rms, "");
        }
    }
}

TEST_F(SuiteIndex, FindsNameAndSkipvaneIdentifierByIdentifier)
{
    QString javaHome;
    QString text;
    EXPECT_EQ(J2ME_PLIX_GetSkipvaneSuiteId(501, javaHome, text), 0);
    EXPECT_EQ(javaHome, path("/diska/.system/java"));
    EXPECT_EQ(text, asByteText("DownloadApps/MIDlet00501/Files/café"));
    EXPECT_EQ(J2ME_PLIX_GetSkipvaneSuiteId(503, javaHome, text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(J2ME_PLIX_GetSkipvaneSuiteId(-1, javaHome, text), -4);
    EXPECT_EQ(javaHome, "");

    EXPECT_EQ(J2ME_PLIX_GetSuiteNameFromIndexByJavaID(501, text), 0);
    EXPECT_EQ(text, asByteText("Città"));
    EXPECT_EQ(J2ME_PLIX_GetSuiteNameFromIndexByJavaID(503, text), 0);
    EXPECT_EQ(text, asByteText("Città")) << "a miss leaves the name alone";

    EXPECT_EQ(J2ME_PLIX_GetIndexById(12, text), 0);
    EXPECT_EQ(text, onPreload("JAMInfo/index_preload"));
    EXPECT_EQ(J2ME_PLIX_GetIndexById(100000, text), -4);
    EXPECT_EQ(text, "");
}

TEST_F(SuiteIndex, FindsASuiteByNameAndTheStartOfItsVendorInDeviceOrder)
{
    // "Acme" matches the start of the phone's "Acme Ltd", and the phone is searched before the
    // first card, so 500 wins over the exact vendor of 20000. The numbers 1 to 4 after "on" are
    // the phone, the two cards and the preload.
    EXPECT_EQ(existing("Game", "Acme"), "500 1.0.2 on 1");
    EXPECT_EQ(existing(asByteText("Città"), "Roma"), "501 2.0 on 1");
    EXPECT_EQ(existing("Maps", "Atlas"), "20001 1.1 on 2");
    EXPECT_EQ(existing("Notes", "Atlas"), "60000 1.2 on 3");
    // The version of this suite is a single space and is returned as such, hence three spaces in a
    // row.
    EXPECT_EQ(existing("Clock", " "), "12   on 4");
    // The line matches, so the suite exists although its number 2x002 cannot be read. A caller
    // must therefore go by exists and not by an identifier of -1.
    EXPECT_EQ(existing("Broken", "Atlas"), "-1 1.0 on 2");
    EXPECT_EQ(existing("Clock", "Acme"), "none");
    EXPECT_EQ(existing("game", "Acme"), "none");
    EXPECT_EQ(existing("Gam", "Acme"), "none");

    J2ME_PLIX_SuiteProperties props;
    ASSERT_EQ(props.parseJadContent(asByteText("MIDlet-Name: Città\nMIDlet-Vendor: Roma\n")), 0);
    bool exists = false;
    int id = 0;
    QString version;
    AM_Global::Device device{};
    EXPECT_EQ(J2ME_PLIX_CheckExist(props, exists, id, version, device), 0);
    EXPECT_EQ(id, 501);
}

TEST_F(SuiteIndex, TheRuntimeFindsAFactorySuiteByNameAlone)
{
    // On the preload the vendor is ignored and part of the name is enough, while CheckExist above
    // finds no "Clock" by "Acme". On the second card the vendor still has to match.
    EXPECT_EQ(suiteId("Clock", "Anyone"), 12);
    EXPECT_EQ(suiteId("loc", ""), 12);
    EXPECT_EQ(suiteId("Notes", "Atlas"), 60000);
    EXPECT_EQ(suiteId("Notes", "Anyone"), -1);

    // The name is passed in the bytes that the index stores, encoded twice, and the path comes
    // back in the index's bytes too.
    EXPECT_EQ(externId("Roma", kStoredName), "DownloadApps/MIDlet00501/Files/café");
    EXPECT_EQ(externId(nullptr, "Clock"), "SystemApps/MIDlet00012/Files/c");
    // With name and vendor swapped nothing matches. A null vendor is accepted for the preload
    // suite above, but a null name gives null.
    EXPECT_EQ(externId("Notes", "Atlas"), "<null>");
    EXPECT_EQ(externId("Acme", nullptr), "<null>");
}

TEST_F(SuiteIndex, SkipvaneIdentifiersAreSoughtOnThePhoneAndTheFirstCardOnly)
{
    EXPECT_EQ(J2ME_PLIX_GetSuiteIDBySkipvaneID(asByteText("DownloadApps/MIDlet00501/Files/café")),
              501);
    EXPECT_EQ(J2ME_PLIX_GetSuiteIDBySkipvaneID("DownloadApps/MIDlet20001/Files/maps"), 20001);
    // Both identifiers stand in an index, yet their devices are not searched. A miss is 0 here,
    // unlike the -1 of GetSuiteID.
    EXPECT_EQ(J2ME_PLIX_GetSuiteIDBySkipvaneID("DownloadApps/MIDlet60000/Files/notes"), 0);
    EXPECT_EQ(J2ME_PLIX_GetSuiteIDBySkipvaneID("SystemApps/MIDlet00012/Files/c"), 0);
}

TEST_F(SuiteIndex, FindsTheRecordStoresOnOneDevice)
{
    // Spaces and tabs around name and vendor are trimmed. A suite on another device is a miss with
    // status 0 and an empty path, whereas a matching line with an unreadable number, or no device
    // at all, gives -1.
    const std::tuple<QString, QString, AM_Global::Device, int, QString> cases[] = {
        {" Game\t", " Acme ", AM_Global::Card1, 0, onCard1("DownloadApps/MIDlet20000/rms")},
        {asByteText("Città"), "Roma", AM_Global::Phone, 0, onPhone("DownloadApps/MIDlet00501/rms")},
        {"Maps", "Atlas", AM_Global::Phone, 0, ""},
        {"Broken", "Atlas", AM_Global::Card1, -1, ""},
        {"Game", "Acme", AM_Global::NoDevice, -1, ""},
    };
    for (const auto& [name, vendor, device, status, expected] : cases) {
        QString rms = "stale";
        EXPECT_EQ(J2ME_PLIX_GetRmsByNameVendorDevice(name, vendor, device, rms), status);
        EXPECT_EQ(rms, expected);
    }
}

TEST_F(SuiteIndex, AMissingOrEmptyIndexIsADeviceWithoutSuites)
{
    ASSERT_TRUE(QFile::remove(onPhone("JAMInfo/index")));
    putFile(onCard1("JAMInfo/index_card1"), "");
    EXPECT_EQ(existing("Notes", "Atlas"), "60000 1.2 on 3");
    EXPECT_EQ(suiteId("Game", "Acme"), -1);

    // Except for the lookups that expect the suite to be there.
    QString javaHome;
    QString text;
    // The phone's index is missing, which is -2 for these lookups. The first card's is there but
    // empty, so it merely lacks the suite and gives 0.
    EXPECT_EQ(J2ME_PLIX_GetSkipvaneSuiteId(500, javaHome, text), -2);
    EXPECT_EQ(J2ME_PLIX_GetSuiteNameFromIndexByJavaID(500, text), -2);
    EXPECT_EQ(J2ME_PLIX_GetSuiteNameFromIndexByJavaID(20000, text), 0);
}

TEST_F(SuiteIndex, AnIndexThatAnotherUserPutIntoAFolderThatEveryoneMayWriteIsNone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file away";
    constexpr uid_t kOtherUser = 3000;
    ASSERT_EQ(::chmod(onPhone("JAMInfo").toUtf8(), 01777), 0);
    ASSERT_EQ(::chown(onPhone("JAMInfo/index").toUtf8(), kOtherUser, kOtherUser), 0);

    QString javaHome;
    QString text;
    // The line of 500 names /j/five, so getting the default home shows that the index was not
    // used.
    EXPECT_EQ(J2ME_PLIX_GetSuiteHome(500), onPhone("DownloadApps/MIDlet00500"));
    EXPECT_EQ(J2ME_PLIX_GetSuiteHome(501), onPhone("DownloadApps/MIDlet00501"));
    // The full vendor matters: the first card's "Acme" does not begin with "Acme Ltd", so only the
    // phone's line could have matched.
    EXPECT_EQ(suiteId("Game", "Acme Ltd"), -1);
    EXPECT_EQ(J2ME_PLIX_GetSkipvaneSuiteId(501, javaHome, text), -2);
    EXPECT_EQ(J2ME_PLIX_GetSuiteNameFromIndexByJavaID(501, text), -2);
    EXPECT_EQ(J2ME_PLIX_GetSuiteNameFromIndexByJavaID(20000, text), 0);
}

TEST_F(SuiteIndex, ACardWithSomethingElseInPlaceOfItsIndexIsUnreadableForThatCardAlone)
{
    const QString index = onCard1("JAMInfo/index_card1");
    // Opening a FIFO for reading can wait forever for a writer, /dev/zero never ends, and the
    // third file claims 5 GiB. The directory has to come last, because QFile::remove, which clears
    // the place before each new impostor, does not delete directories.
    const std::pair<const char*, std::function<bool()>> impostors[] = {
        {"FIFO", [&] { return ::mkfifo(index.toUtf8(), 0600) == 0; }},
        {"endless device", [&] { return QFile::link("/dev/zero", index); }},
        {"huge file", [&] { return QFile::resize(putFile(index, ""), qint64{5} << 30); }},
        {"directory", [&] { return QDir().mkdir(index); }},
    };
    for (const auto& [what, plant] : impostors) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(QFile::remove(index) && plant());
        int id = 0;
        QString javaHome;
        QString text;
        EXPECT_EQ(J2ME_PLIX_GetSuiteID("Notes", "Atlas", id), 0);
        EXPECT_EQ(id, 60000);
        bool exists = false;
        AM_Global::Device device = AM_Global::NoDevice;
        EXPECT_EQ(J2ME_PLIX_CheckExist("Maps", "Atlas", exists, id, text, device), 0);
        EXPECT_FALSE(exists);
        // A lookup that needs this card's index reports -2, while the searches above went on to
        // the other devices. The home needs no index and falls back to the default.
        EXPECT_EQ(J2ME_PLIX_GetSkipvaneSuiteId(20000, javaHome, text), -2);
        EXPECT_EQ(J2ME_PLIX_GetRmsByNameVendorDevice("Maps", "Atlas", AM_Global::Card1, text), -2);
        EXPECT_EQ(J2ME_PLIX_GetSuiteHome(20000), onCard1("DownloadApps/MIDlet20000"));
    }
}

TEST_F(SuiteIndex, TheLastIdentifierIsFiveCharactersWithinTheDevicesRange)
{
    EXPECT_EQ(J2ME_PLIX_GetMaxId(AM_Global::Phone), -1);
    EXPECT_EQ(J2ME_PLIX_GetMaxId(AM_Global::NoDevice), -1);

    // At most five characters are read, up to a newline: "199999" gives 19999, and "600\n9" gives
    // 600. On the phone 499 is too low and 20000 already belongs to the first card. An empty file
    // gives -1 like a missing one, but malformed content gives -2.
    const std::pair<QByteArray, int> cases[] = {
        {"", -1},          {"00600", 600}, {"00600\n", 600}, {"600\n9", 600},
        {"199999", 19999}, {"00499", -2},  {"20000", -2},    {" 00600", -2},
        {"\n600", -2},     {"-0001", -2},  {"006x0", -2}};
    for (const auto& [content, expected] : cases) {
        putFile(onPhone("JAMInfo/maxsuiteid"), content);
        EXPECT_EQ(J2ME_PLIX_GetMaxId(AM_Global::Phone), expected) << content.data();
    }

    // The outer ends of the numbering are valid: 0 on the preload and 99999 on the second card.
    putFile(onPreload("JAMInfo/maxsuiteid_preload"), "00000");
    putFile(onCard2("JAMInfo/maxsuiteid_card2"), "99999");
    // Nobody writes to this FIFO, so a plain blocking read would hang the test instead of failing
    // it.
    ASSERT_EQ(::mkfifo(onCard1("JAMInfo/maxsuiteid_card1").toUtf8(), 0600), 0);
    EXPECT_EQ(J2ME_PLIX_GetMaxId(AM_Global::Preload), 0);
    EXPECT_EQ(J2ME_PLIX_GetMaxId(AM_Global::Card2), 99999);
    EXPECT_EQ(J2ME_PLIX_GetMaxId(AM_Global::Card1), -2);
}

} // namespace
} // namespace plix::test
