#include "frontend/preview.h"
#include "frontend/space_check.h"
#include "platform/setup/setup_utility.h"
#include "tests/frontend/frontend_test.h"

#include <gmock/gmock.h>

namespace plix::test {
namespace {

using testing::IsEmpty;

constexpr Key kYes = Key::Left;
constexpr Key kNo = Key::Right;

// How each dialog begins, as "title: text".
const QString kInstall = "Install Application: Chess is not currently installed.";
const QString kDownload = "Download Files: Information for the following application";
const QString kSame = "Update Version: The currently installed version of Chess is the same";
const QString kNewer = "Update Version: A newer version of Chess is available.\n"
                       "Current version: 1.9\nNew version: 1.10\n";
const QString kExists = ": This application already exists on your phone.";
const QString kNothingNewer = ": There is no newer version available.";
const QString kBadLocalFile = "Installation Failed: The installation you are attempting failed due";
const QString kBadDownload =
    "Download Failed: The download you are attempting failed due to an invalid file. ";
const QString kBadLocation =
    "Download Failed: The download you are attempting failed due to an invalid file loca";
const QString kFull = "Memory Full: Your memory is full.";

const SuiteBuilder::Attributes kHuge{{"Qon-Program-Space-Requirement", "2147483647"},
                                     {"Qon-Data-Space-Requirement", "2147483647"}};

struct Download {
    explicit Download(const QString& jad)
        : result(J2ME_PLIX_ViewJad_OTA(jad, "unused", jarUrl, size, accepted, notifyUrl,
                                       deliveryUrl, timeout))
    {}

    QString jarUrl = "stale", notifyUrl = "stale", deliveryUrl = "stale";
    int size = -1, timeout = -1;
    bool accepted = true;
    int result;
};

struct LocalPreview {
    explicit LocalPreview(const QString& jad)
        : result(J2ME_PLIX_ViewJad(jad, jarName, size, accepted))
    {}

    QString jarName = "stale";
    int size = -1;
    bool accepted = true;
    int result;
};

class Preview : public FrontendTest {
protected:
    QString jadOf(const SuiteBuilder& suite) { return suite.writeTo(path("/diska/offer")).jad; }
    QString updateCheckMarker() { return path("/tmp/.javacheckupdate.dat"); }

    /// Compares the dialogs since the last call with how they should begin.
    void expectDialogs(const QStringList& beginnings)
    {
        QStringList seen;
        for (const uqx::Shown& shown : dialogs().prompts()) {
            const QString whole = shown.title + ": " + shown.text;
            const QString expected = beginnings.value(seen.size(), whole);
            seen.append(whole.startsWith(expected) ? expected : whole);
        }
        EXPECT_EQ(seen, beginnings);
        EXPECT_THAT(dialogs().takeProblems(), IsEmpty());
        dialogs().clearTranscript();
    }
};

TEST_F(Preview, OutcomeFollowsVersionAnswersAndSpace)
{
    enum Road { Local, Ota, UpdateCheck };
    const SuiteBuilder fresh{.vendor = "Other"}, older{.version = "1.8"}, same{.version = "1.9"},
        newer{.version = "1.10"}, huge{.vendor = "Other", .jadAttributes = kHuge},
        vague{.vendor = "Other", .jadAttributes = {{"Qon-Data-Space-Requirement", "lots"}}},
        namesake{.vendor = "Example", .version = "1.8"}; // a vendor that begins the same
    const struct {
        Road road;
        const SuiteBuilder& suite;
        QList<Key> answers;
        QStringList dialogs;
        int result;
        bool accepted = true;
    } cases[] = {
        {Local, fresh, {kYes}, {kInstall}, 0},
        {Local, newer, {kNo}, {kInstall}, 0, false},
        {Local, same, {kYes, kYes}, {kInstall, kSame}, 0},
        {Local, same, {kYes, kNo}, {kInstall, kSame}, 902},
        {Local, newer, {kYes, kYes}, {kInstall, kNewer}, 0},
        {Local, newer, {kYes, kNo}, {kInstall, kNewer}, 902},
        {Local, older, {kYes, kYes}, {kInstall, kExists}, 999},
        {Local, huge, {kYes, kYes}, {kInstall, kFull}, 901},
        {Local, vague, {kYes, kYes}, {kInstall, kBadDownload}, 906},
        {Local, namesake, {kYes}, {kInstall}, 0},
        {UpdateCheck, fresh, {}, {}, 900},
        {UpdateCheck, newer, {kYes}, {kNewer}, 900},
        {UpdateCheck, newer, {kNo}, {kNewer}, 902},
        {UpdateCheck, same, {kYes}, {kNothingNewer}, 999},
        {UpdateCheck, older, {kYes}, {kNothingNewer}, 999},
        {UpdateCheck, huge, {kYes}, {kFull}, 901},
        {UpdateCheck, namesake, {}, {}, 900},
        {Ota, fresh, {kYes}, {kDownload}, 900},
        {Ota, newer, {kNo}, {kDownload}, 902, false},
        {Ota, same, {kYes, kYes}, {kDownload, kSame}, 900},
        {Ota, same, {kYes, kNo}, {kDownload, kSame}, 902},
        {Ota, newer, {kYes, kYes}, {kDownload, kNewer}, 900},
        {Ota, newer, {kYes, kNo}, {kDownload, kNewer}, 902},
        {Ota, older, {kYes, kYes}, {kDownload, kExists}, 999},
        {Ota, huge, {kYes, kYes}, {kDownload, kFull}, 901},
        {Ota, vague, {kYes, kYes}, {kDownload, kBadDownload}, 906},
        {Ota, namesake, {kYes}, {kDownload}, 900},
    };

    install(download(same));
    dialogs().clearTranscript();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << &c - cases);
        const QString jad = jadOf(c.suite);
        const Snapshot before = snapshot();
        if (c.road == UpdateCheck)
            putFile(updateCheckMarker(), "");
        for (const Key key : c.answers)
            dialogs().answer(key);

        const auto check = [&c](const auto& preview) {
            EXPECT_EQ(preview.result, c.result);
            EXPECT_EQ(preview.accepted, c.accepted);
        };
        c.road == Local ? check(LocalPreview(jad)) : check(Download(jad));
        expectDialogs(c.dialogs);
        EXPECT_THAT(changesBetween(before, snapshot()), IsEmpty());
    }
}

TEST_F(Preview, BadDescriptorsAreRefusedWithAMessage)
{
    const auto write = [this](const QString& name, SuiteBuilder suite) {
        suite.baseName = name;
        return jadOf(suite);
    };
    QDir().mkpath(path("/diska/folder.jad"));
    const struct {
        QString jad;
        int localResult = 906;
        int downloadResult = 906;
        QString downloadMessage = kBadDownload;
    } cases[] = {
        {"", 906, 906, kBadLocation},
        {path("/diska/missing.jad"), 906, 906, kBadLocation},
        {putFile(path("/diska/CHESS.JAD"), contentOf(jadOf({}))), 906, 906, kBadLocation},
        {path("/diska/folder.jad"), -2, 999},
        {putFile(path("/diska/garbage.jad"), "no colon\n")},
        {putFile(path("/diska/empty.jad"), "")},
        {write("a", {.notInJad = {"MIDlet-Name"}})},
        {write("b", {.notInJad = {"MIDlet-Vendor"}})},
        {write("c", {.notInJad = {"MIDlet-Version"}})},
        {write("d", {.notInJad = {"MIDlet-Jar-URL"}})},
        {write("e", {.notInJad = {"MIDlet-Jar-Size"}})},
        {write("f", {.jadAttributes = {{"DRM-File-Size", "-1"}}})},
    };

    dialogs().acceptAll();
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.jad));
        const LocalPreview local(c.jad);
        EXPECT_EQ(local.result, c.localResult);
        EXPECT_EQ(local.jarName, "");
        putFile(updateCheckMarker(), "");
        const Download download(c.jad);
        EXPECT_EQ(download.result, c.downloadResult);
        EXPECT_FALSE(local.accepted || download.accepted || QFile::exists(updateCheckMarker()));
        expectDialogs({kBadLocalFile, c.downloadMessage});
    }
}

TEST_F(Preview, UnreadableIndexEndsBothPreviewsSilently)
{
    const QString jad = jadOf({});
    putFile(path("/diska/.system/java/JAMInfo/index/obstacle"), "");

    EXPECT_EQ(LocalPreview(jad).result, -2);
    EXPECT_EQ(Download(jad).result, 999);
    expectDialogs({});
}

TEST_F(Preview, ConfirmationsShowTheDecodedDetails)
{
    const SuiteBuilder suite{.name = "Città %2",
                             .vendor = "Müller <b>",
                             .jadAttributes = {{"Oma-Drm-Package-Size", "5000"}}};
    const QString details = "Città %2 is not currently installed. Would you like to install this "
                            "application?\nVendor: Müller <b>\nVersion: 1.0.0\nSize: 5000 bytes\n";
    dialogs().acceptAll();

    for (const char* place : {"/diska/a", "/mmc/mmca1/a", "/tmp/a"})
        EXPECT_EQ(LocalPreview(suite.writeTo(path(place)).jad).size, 5000);
    EXPECT_EQ(Download(jadOf(suite)).size, 5000);

    const auto shown = dialogs().prompts();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0].text, details + "Status: Phone");
    EXPECT_EQ(shown[1].text, details + "Status: Removable memory card");
    EXPECT_EQ(shown[2].text, details + "Status: ");
    EXPECT_EQ(shown[3].text, "Information for the following application has been received: Città "
                             "%2\nSize: 5000 bytes\nVendor: Müller <b>\nVersion: 1.0.0\n"
                             "Would you like to download installation files now?");
    EXPECT_EQ(shown[0].leftKey + '/' + shown[0].rightKey, "Install/Cancel");
    EXPECT_EQ(shown[3].leftKey + '/' + shown[3].rightKey, "Download/Cancel");
}

TEST_F(Preview, JarNameComesFromTheUrl)
{
    const std::pair<QString, QString> cases[] = {
        {"dl/apps/Game.JAR?id=7", "Game.JAR"},
        {"Città.jar", "Città.jar"},
        {"c:\\dl\\game.Dcf", "game.Dcf"},
        {"dl/a\\b.jar.dcf", "a\\b.jar"},
        {"dl/.jar", ""},
        {"dl/get.jar/file", ""},
        {"game.zip", ""},
    };
    dialogs().acceptAll();
    for (const auto& [url, name] : cases) {
        SCOPED_TRACE(qPrintable(url));
        const LocalPreview preview(jadOf({.jadAttributes = {{"MIDlet-Jar-URL", url}}}));
        EXPECT_EQ(preview.result, 0);
        EXPECT_EQ(preview.jarName, name);
        EXPECT_EQ(preview.accepted, !name.isEmpty());
        expectDialogs(name.isEmpty()
                          ? QStringList{kInstall, "Installation Failed: Installation failed."}
                          : QStringList{kInstall});
    }
}

TEST_F(Preview, DownloaderGetsItsUrlsEvenFromAnIncompleteDescriptor)
{
    SuiteBuilder suite{.jadAttributes = {{"MIDlet-Jar-URL", "http://host/é.jar?id=7"},
                                         {"MIDlet-Install-Notify", "http://host/installed"},
                                         {"Oma-Drm-Delivery-Notify", "http://host/delivered"}}};
    dialogs().acceptAll();
    ASSERT_TRUE(uqx::setJavaOtaTimeout(42));

    QString jarUrl, notifyUrl;
    int size = 0, timeout = 0;
    bool accepted = false;
    EXPECT_EQ(J2ME_PLIX_ViewJad_OTA(jadOf(suite), {}, jarUrl, size, accepted, notifyUrl, timeout),
              900);
    EXPECT_EQ(jarUrl, QString::fromLatin1("http://host/é.jar?id=7"));
    EXPECT_EQ(size, QFileInfo(path("/diska/offer/chess.jar")).size());
    EXPECT_EQ(notifyUrl, "http://host/installed");
    EXPECT_EQ(timeout, 42);

    suite.notInJad = {"MIDlet-Name"};
    const Download incomplete(jadOf(suite));
    EXPECT_EQ(incomplete.result, 906);
    EXPECT_EQ(incomplete.jarUrl, "");
    EXPECT_EQ(incomplete.notifyUrl, "http://host/installed");
    EXPECT_EQ(incomplete.deliveryUrl, "http://host/delivered");

    const Download missing("");
    EXPECT_EQ(missing.notifyUrl, "");
    EXPECT_EQ(missing.deliveryUrl, "stale");
}

TEST_F(Preview, RoomOnAnyDeviceIsEnough)
{
    const char* const roots[] = {"FLASH_MOUNT_PATH", "CARD1_MOUNT_PATH", "CARD2_MOUNT_PATH"};
    int status = 0;
    for (const char* variable : roots)
        qputenv(variable, scratch("absent").toUtf8());
    for (const char* variable : roots) {
        qputenv(variable, root().toUtf8());
        EXPECT_EQ(_checkSpace(0, 0, 1000, 0, status), 1) << variable;
        qputenv(variable, scratch("absent").toUtf8());
    }
    EXPECT_EQ(status, 0);

    dialogs().answer({kYes, kYes});
    EXPECT_EQ(_checkSpace(0, 0, 1000, 0, status), 0);
    EXPECT_EQ(_checkSpace(100, 200, 1000, 0, status), 0);
    EXPECT_EQ(status, 901);
    ASSERT_EQ(dialogs().prompts().size(), 2);
    EXPECT_EQ(dialogs().prompts()[0].text, "Your memory is full.");
    EXPECT_EQ(dialogs().prompts()[1].text,
              "Your memory is full.\n\nAdditional memory required:20780bytes\n"
              "Data space:200bytes\nProgram space:100bytes");
}

} // namespace
} // namespace plix::test
