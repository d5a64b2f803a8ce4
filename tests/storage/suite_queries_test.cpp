/*
 * Checks the queries that answer questions about one installed suite: its files, MIDlets,
 * properties, size, name, signing authority and whether it may be moved or sent. The fixture
 * installs suite 500 as an index line, a registry and a real jar with its descriptor, and the
 * tests then damage one of these at a time. Other tests read the small note files for the running
 * suite and an interrupted update. The last two cover the counted text records that the authority
 * is read from, this time from the writing side.
 */
#include "storage/info_string.h"
#include "storage/suite_queries.h"
#include "tests/storage/storage_test.h"
#include "tests/support/child_process.h"
#include "tests/support/suite_builder.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <tuple>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace plix::test {
namespace {

/// Suite 500, "Città" by "Müller", installed by hand.
class SuiteQueries : public StorageTest {
protected:
    // The members declared below are initialised before this body runs, so the jar and descriptor
    // are already written and the registry text is ready. Name and vendor are encoded twice, as
    // the index stores them.
    SuiteQueries()
    {
        putFile(onPhone("JAMInfo/index"),
                "00500||Citt\xC3\x83\xC2\xA0||M\xC3\x83\xC2\xBCller||1.0.2||" + home().toUtf8() +
                    "||DownloadApps/MIDlet00500/Files/café\n");
        putRegistry(registry);
    }

    // The folder comes from home(), which relies on the base class having set up the phone first.
    // File and folder names have to agree with the registry's Jar-Path and Jad-Path.
    const SuiteFiles files =
        SuiteBuilder{.name = "Città", .baseName = "café"}.writeTo(home() + "/Files");
    const QByteArray registry = "Jar-Path: $HOME/Files/café.jar\n"
                                "Jad-Path: $HOME/Files/café.jad\n"
                                "Perm-Path: /permfile.txt\n"
                                "Suite-Icon: /icon.png\n"
                                "Description: Per la città\n"
                                "Domain: Opérateur\n"
                                "Signer-Name: CN=Müller\n"
                                "Qon-JavaVM-Heapsize: 2\n"
                                "Num-MIDlets: 2\n"
                                "MIDlet-1: Città, , a.First\n"
                                "MIDlet-2: Second, /2.png, a.Second\n";

    // The first line of a key counts.
    void overrideLine(const QByteArray& line) const { putRegistry(line + '\n' + registry); }

    // Shared outputs that keep their values from one call to the next within a test, so a later
    // expectation may compare against an earlier result.
    QString jar;
    QString jad;
    QString name;
    int number = -1;
};

TEST_F(SuiteQueries, GiveTheRegistrysFilesAndMidlets)
{
    EXPECT_EQ(J2ME_PLIX_GetSimpleRegistry(500, jar, jad, number), 0);
    EXPECT_EQ(std::tie(jar, jad, number),
              std::tuple(asByteText(files.jar), asByteText(files.jad), 2));

    QStringList out(4);
    QList<J2ME_PLIX_MidletInfo> midlets;
    EXPECT_EQ(J2ME_PLIX_GetRegistry_New(500, out[0], out[1], out[2], out[3], number, midlets), 0);
    EXPECT_EQ(out, (QStringList{jar, jad, "/permfile.txt", "/icon.png"}));
    EXPECT_EQ(midlets.value(1).icon, "/2.png");

    QStringList texts{"kept"};
    // Both calls append to the list and return how many they added, so "kept" survives and the
    // classes follow the names.
    EXPECT_EQ(J2ME_PLIX_GetMIDlets(500, texts), 2);
    EXPECT_EQ(J2ME_PLIX_GetMIDletClass(500, texts), 2);
    EXPECT_EQ(texts, (QStringList{"kept", asByteText("Città"), "Second", "a.First", "a.Second"}));
}

TEST_F(SuiteQueries, AnIncompleteRegistryIsRefused)
{
    // The second column is the status of the simple query, the third that of the complete one. A
    // missing Perm-Path or a count of no MIDlets matters only to the complete query. The 2 MiB of
    // newlines make the file too large to be read, which is -2, while an empty registry is -4.
    const std::tuple<QByteArray, int, int> cases[] = {
        {"Jar-Path:\n" + registry, -1, -1},
        {"Perm-Path:\n" + registry, 0, -1},
        {"Num-MIDlets: 0\nMIDlet-1:\n" + registry, 0, -1},
        {"Num-MIDlets: x\n" + registry, -1, -1},
        {registry + QByteArray(2 << 20, '\n'), -2, -2},
        {"", -4, -4},
    };
    for (const auto& [content, simple, complete] : cases) {
        SCOPED_TRACE(content.left(20).data());
        putRegistry(content);
        QString text;
        QStringList names;
        QList<J2ME_PLIX_MidletInfo> midlets;
        EXPECT_EQ(J2ME_PLIX_GetSimpleRegistry(500, jar, jad, number), simple);
        EXPECT_EQ(J2ME_PLIX_GetRegistry_New(500, jar, jad, text, text, number, midlets), complete);
        // These queries reduce the different failures to a single value, -1 or no MIDlets, and
        // leave the lists empty.
        EXPECT_EQ(J2ME_PLIX_GetSuiteNameBySuiteID(500, name), -1);
        EXPECT_EQ(J2ME_PLIX_GetInstalledSuiteInformation(500, number, jad, jar, name), -1);
        EXPECT_EQ(J2ME_PLIX_GetMIDlets(500, names), 0);
        EXPECT_TRUE(names.isEmpty() && midlets.isEmpty());
    }
}

TEST_F(SuiteQueries, PropertiesCombineIndexAndRegistry)
{
    QStringList out(6);
    const auto query = [&out](int id) {
        // The outputs are, in order, description, vendor, version, domain, signer and jar path.
        return J2ME_PLIX_GetJavaProperties(id, out[0], out[1], out[2], out[3], out[4], out[5]);
    };
    EXPECT_EQ(query(500), 0);
    // The vendor comes from the index and is compared as byte text, but the registry's values are
    // decoded. That includes the jar path, which GetSimpleRegistry returns as byte text.
    EXPECT_EQ(out, (QStringList{"Per la città", asByteText("Müller"), "1.0.2", "Opérateur",
                                "CN=Müller", files.jar}));
    // The first card has no index at all, which is -2. The phone's index exists but lacks 501, and
    // 100000 has no device; both are -4. A failure also clears the outputs filled by the query
    // before.
    EXPECT_EQ(query(20000), -2);
    EXPECT_EQ(out, QStringList(6));
    EXPECT_EQ(query(501), -4);
    EXPECT_EQ(query(100000), -4);
}

TEST_F(SuiteQueries, TheSizeIsThatOfJarAndDescriptor)
{
    EXPECT_EQ(J2ME_PLIX_GetInstalledSuiteInformation(500, number, jad, jar, name), 0);
    EXPECT_EQ(std::tie(jad, jar, name),
              std::tuple(asByteText(files.jad), asByteText(files.jar), asByteText("Città")));
    EXPECT_EQ(number, QFileInfo(files.jar).size() + QFileInfo(files.jad).size());

    // A suite without a descriptor is valid, and its size is then that of the jar alone.
    overrideLine("Jad-Path: ");
    EXPECT_EQ(J2ME_PLIX_GetInstalledSuiteInformation(500, number, jad, jar, name), 0);
    EXPECT_EQ(number, QFileInfo(files.jar).size());

    // The registry is still in place, but without its index line the suite does not count as
    // installed.
    putFile(onPhone("JAMInfo/index"), "");
    EXPECT_EQ(J2ME_PLIX_GetInstalledSuiteInformation(500, number, jad, jar, name), -1);
}

TEST_F(SuiteQueries, DescriptorAndManifestMustNotDisagreeOnTheName)
{
    EXPECT_EQ(J2ME_PLIX_GetSuiteNameBySuiteID(500, name), 0);
    EXPECT_EQ(name, asByteText("Città"));

    // This name differs from the jar's only in the case of its first letter, which is enough to
    // disagree.
    const QString other = putFile(scratch("other.jad"), "MIDlet-Name: città\n");
    const QString damaged = putFile(scratch("bad.jad"), "MIDlet-Name: X\nMIDlet-Jar-Size: x\n");
    const QString fifo = scratch("fifo.jad");
    ASSERT_EQ(::mkfifo(fifo.toUtf8(), 0600), 0);
    // A descriptor that cannot be parsed is ignored in favour of the jar, and a missing jar leaves
    // the descriptor to decide. When both can be read but differ, neither wins: the result is -1
    // and an empty name. The FIFO must count as unreadable without blocking.
    const std::tuple<QString, QString, QString> cases[] = {
        {files.jar, "", "Città"},
        {files.jar, damaged, "Città"},
        {scratch("no.jar"), other, "città"},
        {files.jar, other, ""},
        {"", "", ""},
        {fifo, fifo, ""},
    };
    for (const auto& [jarPath, jadPath, expected] : cases) {
        EXPECT_EQ(J2ME_PLIX_GetSuiteNameByFiles(jarPath, jadPath, name),
                  expected.isEmpty() ? -1 : 0);
        EXPECT_EQ(name, asByteText(expected));
    }
}

TEST_F(SuiteQueries, TheAuthorityIsTheThirdRecordAndNoCountIsTrusted)
{
    QString authority;
    // Without a record file the status is -2. Once the file exists, even broken content gives 0
    // with an empty authority.
    EXPECT_EQ(J2ME_PLIX_GetDomainCA(500, authority), -2);
    EXPECT_EQ(J2ME_PLIX_GetDomainCA(-1, authority), -4);

    // Each record is a four-byte little-endian count followed by that many two-byte units, and a
    // negative count such as ffffffff or 00000080 means no units. In the first row the first
    // record is one unit, the second has none, and the third has two, 0041 and 65e5. Later rows
    // promise more units than the file holds; a bad count in the first record also loses the
    // third, whose start is then unknown.
    const std::pair<QByteArray, QString> cases[] = {
        {"01000000 7500  ffffffff  02000000 4100 e565  01000000 6400  01", "A日"},
        {"00000000  00000080  01000000 4100", "A"},
        {"ffffffff  ffffffff  ffffffff  01000000 6400", ""},
        {"ffffffff  ffffffff  02000000 4100 42", ""},
        {"ffffffff  ffffffff  ffffff7f 4100", ""},
        {"ffffff7f  ffffffff  01000000 4100", ""},
        {"ffffffff  ffffffff  0100", ""},
        {"", ""},
    };
    for (const auto& [hex, expected] : cases) {
        putFile(home() + "/Files/café.ii", QByteArray::fromHex(hex));
        authority = "stale";
        EXPECT_EQ(J2ME_PLIX_GetDomainCA(500, authority), 0);
        EXPECT_EQ(authority, expected) << hex.data();
    }
}

TEST_F(SuiteQueries, TheAuthorityIsReadOnlyFromTheSuitesOwnRecordOnItsDevice)
{
    // A card's index names the suite's record by a path that climbs out of the phone.
    putFile(scratch("outside/secret.ii"), QByteArray::fromHex("ffffffff  ffffffff  01000000 4100"));
    const QByteArray climbing = "../../../../../outside/secret";
    // This proves that the climbing path really reaches the file, so the -4 below is a refusal of
    // the path and not a missing record, which would be -2.
    ASSERT_TRUE(QFile::exists(onCard1(climbing + ".ii")));
    putFile(onCard1("JAMInfo/index_card1"), "20000||Forged||X||1||" +
                                                onCard1("DownloadApps/MIDlet20000").toUtf8() +
                                                "||" + climbing + "\n");
    QString authority;
    EXPECT_EQ(J2ME_PLIX_GetDomainCA(20000, authority), -4);
    EXPECT_EQ(authority, "");
}

TEST_F(SuiteQueries, OfAFactorySuiteOnlyTheUrlCanBeSent)
{
    EXPECT_EQ(J2ME_PLIX_CheckMovable(500, PLIX_MOVE_TO_CARD), 1);
    EXPECT_EQ(J2ME_PLIX_CheckSendAvailable(500), 2);
    EXPECT_EQ(J2ME_PLIX_CheckMovable(501, PLIX_MOVE_TO_CARD), 0);

    // The jar's path in the registry decides: a SystemApps folder makes 500 a factory suite,
    // though its index line and home are unchanged. It can then no longer be moved, and sending
    // depends on a URL being present.
    overrideLine("Jar-Path: /j/SystemApps/MIDlet00500/Files/a.jar");
    EXPECT_EQ(J2ME_PLIX_CheckMovable(500, PLIX_MOVE_TO_CARD), 0);
    EXPECT_EQ(J2ME_PLIX_CheckSendAvailable(500), -4);
    overrideLine("Jar-Path: /j/SystemApps/MIDlet00500/Files/a.jar\nQon-Midlet-URL: http://a/a.jad");
    EXPECT_EQ(J2ME_PLIX_CheckSendAvailable(500), 1);
}

TEST_F(SuiteQueries, TheRunningSuiteIsReadFromTheRuntimesNote)
{
    EXPECT_EQ(J2ME_PLIX_GetRunningId(), -1);
    // At most five characters count, so "123456" gives 12345. A leading space is accepted here,
    // unlike in the files of the last identifiers. An empty note is the same as none, while a
    // negative or unreadable number is -2.
    const std::pair<QByteArray, int> cases[] = {{"", -1},          {"00512\n", 512}, {" 7\n8", 7},
                                                {"123456", 12345}, {"-1", -2},       {"x", -2}};
    for (const auto& [content, expected] : cases) {
        putFile(path("/tmp/.javarunningid"), content);
        EXPECT_EQ(J2ME_PLIX_GetRunningId(), expected) << content.data();
    }
}

TEST_F(SuiteQueries, AnInterruptedUpdateNeedsBothIdentifiers)
{
    int oldId = 0;
    int newId = 0;
    EXPECT_EQ(J2ME_PLIX_GetUpdatingIds(oldId, newId), -1);

    // Two numbers of up to five characters with a comma between them: "200009" is cut to 20000. If
    // either is missing or invalid, both become -1, so a caller never sees half a pair.
    const std::tuple<QByteArray, int, int> cases[] = {{"00510,00511", 510, 511},
                                                      {"00510", -1, -1},
                                                      {"00500,200009", 500, 20000},
                                                      {"00510\n00511", -1, -1},
                                                      {"-0001,00511", -1, -1}};
    for (const auto& [content, expectedOld, expectedNew] : cases) {
        putFile(path("/uqxlocal/download/java/JAMInfo/.updatingid"), content);
        EXPECT_EQ(J2ME_PLIX_GetUpdatingIds(oldId, newId), expectedOld < 0 ? -1 : 0);
        EXPECT_EQ(std::pair(oldId, newId), std::pair(expectedOld, expectedNew)) << content.data();
    }
}

TEST_F(SuiteQueries, AnUpdateMarkerOfRootsCountsForEveryReader)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a marker away";
    // The Java runtime reads the marker under a user of its own; what another user could have
    // written decides nothing.
    constexpr uid_t kReader = 2000;
    const QString marker =
        putFile(path("/uqxlocal/download/java/JAMInfo/.updatingid"), "00500,20000");
    // The marker counts when it belongs to root or to the reading user and others cannot write to
    // it. Its content is the same in each case, so only owner and mode can change the status.
    const struct {
        const char* whose;
        uid_t owner;
        mode_t mode;
        int status;
    } cases[] = {
        {"root's", 0, 0644, 0},
        {"the reader's own", kReader, 0644, 0},
        {"another user's", 3000, 0644, -1},
        {"root's, which others may write", 0, 0666, -1},
    };
    for (const auto& [whose, owner, mode, status] : cases) {
        ASSERT_EQ(::chown(marker.toUtf8(), owner, owner), 0);
        ASSERT_EQ(::chmod(marker.toUtf8(), mode), 0);
        // The change of user happens in a child, so the test process stays root for the next
        // chown. The group has to change first, because a process that has given up user 0 may no
        // longer choose its group. INT_MIN and INT_MAX mark a failed setup and wrong identifiers,
        // and cannot be mistaken for a status.
        const ChildRun run = runInChild([] {
            if (::setresgid(kReader, kReader, 0) != 0 || ::setresuid(kReader, kReader, 0) != 0)
                return INT_MIN;
            int oldId = 0;
            int newId = 0;
            const int found = J2ME_PLIX_GetUpdatingIds(oldId, newId);
            return found == 0 && std::pair(oldId, newId) != std::pair(500, 20000) ? INT_MAX : found;
        });
        EXPECT_EQ(run.result, status) << whose;
    }
}

using InfoString = StorageTest;

TEST_F(InfoString, IsACountAndLittleEndianCodeUnits)
{
    FILE* file = std::fopen(scratch("records").toUtf8(), "w");
    ASSERT_TRUE(file);
    // An empty and a null text are both written as the count ffffffff with no units. The count is
    // in UTF-16 units, not characters, so the emoji takes two: d83d and de00, low byte first.
    for (const QString& text : QStringList{"Ab", "", QString(), "é", "😀"})
        EXPECT_EQ(J2ME_PLIX_WriteInfoString(text, file), 0);
    std::fclose(file);
    EXPECT_EQ(contentOf(scratch("records")),
              QByteArray::fromHex("02000000 4100 6200  ffffffff  ffffffff  01000000 e900"
                                  "02000000 3dd8 00de"));

    // The array ends with a zero unit and belongs to the caller, who frees it with delete[].
    const std::unique_ptr<unsigned short[]> units(J2ME_PLIX_ToUnicode("A日"));
    EXPECT_EQ(std::tie(units[0], units[1], units[2]), std::tuple(0x41, 0x65e5, 0));
}

TEST_F(InfoString, AShortWriteIsReported)
{
    FILE* full = std::fopen("/dev/full", "w");
    ASSERT_TRUE(full);
    // Without this the two units would fit into the stream's buffer, and the error of the full
    // device would show only at fclose, after the status had been returned.
    std::setbuf(full, nullptr);
    EXPECT_EQ(J2ME_PLIX_WriteInfoString("Ab", full), -2);
    std::fclose(full);
}

} // namespace
} // namespace plix::test
