/*
 * Checks the window that shows the facts about a suite on two pages, the second being its
 * certificate, and the two actions it offers: opening the suite's URL and asking the main menu for
 * the memory view. Some texts come from the record that open() passes in, others from the
 * installed suite itself. The clock function and the splash screen are tested here too, without
 * any suite.
 */
#include "platform/am/launcher_interface.h"
#include "platform/toolkit/icon_reader.h"
#include "settings/property_dialog.h"
#include "settings/splash_screen.h"
#include "tests/settings/settings_test.h"
#include "tests/support/qcop_listener.h"

#include <QFile>
#include <QTest>
#include <QTimer>

namespace plix::test {
namespace {

using testing::ElementsAre;
using testing::IsSupersetOf;

class PropertyWindow : public SettingsTest {
protected:
    Screen open(int id, bool preloaded = false)
    {
        // Name, size, date and the preloaded mark are the caller's, so "Échecs" is shown whatever
        // the suite is called. The record is gone once open() returns; show() must have taken what
        // the window needs by then.
        JAVA_APP_PROP prop{id, "Échecs", "12K", "1 May", preloaded};
        J2ME_PLIX_PropertyDialog::instance()->show(prop);
        return dialogs().top();
    }
};

TEST_F(PropertyWindow, ShowsTextsThatAreNotAsciiAsTheyWereWritten)
{
    const SuiteFiles files = write({.vendor = "Игры Città",
                                    .midlets = {"One, , games.Chess", "Two, , games.Chess"},
                                    .attributes = {{"MIDlet-Info-URL", "http://example.org/é"}}});
    const Certificate root = makeRoot({.subject = "C=FI;O=Väinö Oy;CN=Juuri"});
    addToDevicePolicy(root, DomainType::ThirdParty);
    // The second page names the issuer, so it shows the root's subject and not that of the
    // certificate issued here. L and OU are absent from that subject and appear as empty lines.
    signSuite(files.jad, files.jar, {issueCertificate(root)});

    const Screen window = open(install(files, AM_Global::Card1));
    EXPECT_EQ(window.read().title, "Échecs");
    EXPECT_THAT(window.read().items,
                ElementsAre("Name:\nÉchecs", "Vendor:\nИгры Città", "Version:\n1.0.0",
                            "URL:\nhttp://example.org/é", "Type:\nInstalled", "Size:\n12K",
                            "Applications in Suite:\n2", "Storage:\nMemory Card",
                            "Installed:\n1 May"));
    window.press(Key::Next);
    EXPECT_THAT(window.read().items, ElementsAre("Issuer:\nC=FI\nL=\nO=Väinö Oy\nOU=\nCN=Juuri"));
    window.press(Key::Right);
    EXPECT_FALSE(window.isOpen());
}

TEST_F(PropertyWindow, AFactorySuiteHasNoStorageAndAnUnsignedOneNoCertificate)
{
    const Outcome suite = preload(write(), AM_Global::Preload);
    ASSERT_EQ(suite.status, 0);

    const Screen window = open(suite.id, true);
    EXPECT_THAT(window.read().items, IsSupersetOf({"Type:\nPreloaded", "Storage:\n"}));
    window.press(Key::Next);
    EXPECT_THAT(window.read().items, ElementsAre("No certificate exists."));
    window.press(Key::Clear);
    EXPECT_FALSE(window.isOpen());
    EXPECT_FALSE(open(suite.id + 1).isOpen());
}

TEST_F(PropertyWindow, ReturnOnTheUrlAloneOpensTheBrowser)
{
    const int linked =
        install(write({.attributes = {{"MIDlet-Info-URL", "http://example.org/é"}}}));
    const int unlinked = install(write({.name = "Draughts"}));
    // The marker must survive Select on another row and on the URL row of a suite without a URL.
    // It goes away when the browser is really started.
    const QString marker = putFile(path("/tmp/.javacheckupdate.dat"), {});

    const Screen window = open(linked);
    const qsizetype objects = window.window()->findChildren<QObject*>().size();
    EXPECT_THAT(window.read().items, testing::Contains("Storage:\nPhone"));
    window.press(Key::Select);
    ASSERT_TRUE(open(unlinked).moveTo("URL:"));
    window.press(Key::Select);
    EXPECT_TRUE(window.isOpen() && QFile::exists(marker));

    ASSERT_TRUE(open(linked).moveTo("URL:"));
    window.press(Key::Select);
    // Exactly one launch is recorded, which also shows that the two earlier presses started
    // nothing.
    EXPECT_THAT(uqx::recordedLaunches(),
                ElementsAre("{95ffa462-7e2f-49a9-9e6d-f8f63b2f3c40} http://example.org/é"));
    EXPECT_FALSE(window.isOpen() || QFile::exists(marker));
    EXPECT_EQ(window.window()->findChildren<QObject*>().size(), objects);
}

TEST_F(PropertyWindow, ViewMemoryReachesTheMainMenuOnlyWhileItListens)
{
    const int id = install(write());
    dialogs().answer({choose("View Memory"), choose("View Memory")});
    open(id).press(Key::Left);

    QCopListener mainMenu("AM_MainMenuChannel");
    open(id).press(Key::Left);
    EXPECT_THAT(dialogs().transcript().last().items, ElementsAre("View Memory"));
    // The text is sent as a length of four bytes, highest first, then the characters with their
    // closing zero: 18 letters and the zero make 19, which is 0x13.
    const QByteArray channelName = QByteArray::fromHex("00000013") + "AM_MainMenuChannel" + '\0';
    EXPECT_THAT(mainMenu.take(), ElementsAre(testing::Pair("SHOWMEMORY", channelName)));
}

TEST(CurrentTime, IsUtcInWholeSeconds)
{
    QDateTime now;
    ASSERT_EQ(getCurrentTime(now), 1);
    EXPECT_EQ(now.timeSpec(), Qt::UTC);
    EXPECT_EQ(now.time().msec(), 0);
    // secsTo() compares moments, so a UTC time and a local one can be set against each other.
    EXPECT_LT(qAbs(now.secsTo(QDateTime::currentDateTime())), 60);
}

using SplashScreen = PhoneTest;

TEST_F(SplashScreen, FillsTheScreenOnceAndHidesItself)
{
    J2ME_PLIX_SplashScreen* splash = J2ME_PLIX_SplashScreen::instance();
    splash->show();
    // Images of different formats do not compare equal, so the icon is converted to the format of
    // the screen picture.
    const QImage picture = dialogs().top().picture();
    EXPECT_EQ(picture, RES_ICON_Reader::getIcon("splash_java_s_full.g")
                           .toImage()
                           .convertToFormat(picture.format()));

    auto* timer = splash->findChild<QTimer*>();
    EXPECT_EQ(timer->interval(), 5000);
    // Shortens the wait of five seconds, once the real interval has been checked.
    timer->setInterval(1);
    EXPECT_TRUE(QTest::qWaitFor([splash] { return !splash->isVisible(); }));

    // A second show() must neither bring the splash back nor start its timer again.
    splash->show();
    EXPECT_FALSE(splash->isVisible() || timer->isActive());
}

} // namespace
} // namespace plix::test
