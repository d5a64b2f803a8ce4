/*
 * Drives the window that sets a suite's permission levels, one row for a group, and reads the
 * outcome back with J2ME_PLIX_GetPermission. There is no separate save: a choice is stored as soon
 * as it is made in the chooser that a row opens, and the window then shows it under the row's
 * name. The tests go through open() and change(), and cover the starting levels, cancelling,
 * levels the domain forbids, a store that fails and a change of suite in the middle of a choice.
 * They all share one dialog instance.
 */
#include "security/permission_store.h"
#include "settings/permission_dialog.h"
#include "storage/suite_index.h"
#include "tests/settings/settings_test.h"

#include <QFile>
#include <QTest>

namespace plix::test {
namespace {

using testing::ElementsAre;
using Permission = J2ME_SEC_Permission;

// Samples for the tests that read back one permission: kHttp follows the row "Network", and
// kSmsSend the row "Messaging".
constexpr int kHttp = 2;
constexpr int kSmsSend = 13;

class PermissionWindow : public SettingsTest {
protected:
    Screen open(int id)
    {
        J2ME_PLIX_PermissionDialog::instance()->show(id);
        return dialogs().top();
    }

    void change(const Screen& window, const QString& row, const uqx::Answer& answer)
    {
        // The row is found by its name alone, so the caller need not know the level shown below
        // it.
        ASSERT_TRUE(window.moveTo(row));
        dialogs().answer(answer);
        window.press(Key::Select);
    }

    // The tests make storing fail by moving this file away, and let it work again by moving it
    // back.
    static QString permissionFile(int id) { return J2ME_PLIX_GetSuiteHome(id) + "/Files/chess.ss"; }
};

TEST_F(PermissionWindow, ListsTheGroupsAndClosesWithoutAChange)
{
    const int id = install(write());
    const Snapshot before = snapshot();

    open(id).press(Key::Clear);
    EXPECT_FALSE(dialogs().top().isOpen());
    const Screen window = open(id);
    EXPECT_THAT(window.read().items,
                ElementsAre("Network\nAlways Ask", "Messaging\nAccess Denied",
                            "Phone Calls\nAccess Denied", "Application Auto-Start\nNever Ask",
                            "Connectivity\nNever Ask", "User Data Read\nNever Ask",
                            "User Data Write\nNever Ask", "Multimedia Recording\nNever Ask",
                            "Location Based Services\nNever Ask"));

    // Three visits that must write nothing: taking the level that is already set, and leaving with
    // Right or with Clear after the highlight has moved to another level.
    change(window, "Network", Key::Select);
    change(window, "Network", [](const Screen& list) { list.press({Key::Down, Key::Right}); });
    change(window, "Network", [](const Screen& list) { list.press({Key::Down, Key::Clear}); });
    window.press(Key::Left);
    EXPECT_TRUE(window.isOpen());
    window.press(Key::Right);
    EXPECT_FALSE(window.isOpen());
    EXPECT_THAT(changesBetween(before, snapshot()), testing::IsEmpty());
}

TEST_F(PermissionWindow, TheRuntimeSeesEachChoiceInTheGroupOfItsRow)
{
    struct Case {
        QString row;
        const int* group;
        QString choice;
        Permission::Level level;
    };
    // Each choice differs from the level that a newly installed suite shows in its row, so a
    // choice that got lost would be noticed.
    const Case cases[] = {
        {"Network", Permission::netAccess, "Never Ask", Permission::BLANKET_GRANTED},
        {"Messaging", Permission::messaging, "Always Ask", Permission::ONE_SHOT},
        {"Phone Calls", Permission::phoneCall, "Ask Once Per Application", Permission::SESSION},
        {"Application Auto-Start", Permission::autoInvoke, "Access Denied",
         Permission::USER_DENIED},
        {"Connectivity", Permission::localConn, "Always Ask", Permission::ONE_SHOT},
        {"User Data Read", Permission::readData, "Access Denied", Permission::USER_DENIED},
        {"User Data Write", Permission::writeData, "Always Ask", Permission::ONE_SHOT},
        {"Multimedia Recording", Permission::mmRecord, "Access Denied", Permission::USER_DENIED},
        {"Location Based Services", Permission::location, "Always Ask", Permission::ONE_SHOT},
    };
    const int id = install(write());
    const Screen window = open(id);
    for (const auto& [row, group, choice, level] : cases) {
        change(window, row, choose(choice));
        EXPECT_EQ(window.read().currentItem, row + '\n' + choice);
        // A group is a list of permission numbers closed by 0, and every number in it must have
        // taken the chosen level.
        for (const int* member = group; *member != 0; ++member)
            EXPECT_TRUE(J2ME_PLIX_GetPermission(id, *member) == level) << *member;
    }

    // Showing the suite again must give the same rows as the choices left on screen.
    const QStringList rows = window.read().items;
    EXPECT_EQ(open(id).read().items, rows);
}

TEST_F(PermissionWindow, AClickOnARowOpensOneChooserHoweverOftenTheWindowWasShown)
{
    const int id = install(write());
    // The window is shown twice before the click. If show() connected the rows anew each time, one
    // click would open two choosers, while just one answer is queued.
    open(id);
    QWidget* window = open(id).window();
    const auto* messaging = window->findChild<UListBox*>()->item(1);

    dialogs().answer(choose("Always Ask"));
    // The click goes to the native window at the centre of the row, so Qt has to find the widget
    // under that point by itself, as with a real tap.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      messaging->mapTo(window, messaging->rect().center()));
    EXPECT_TRUE(J2ME_PLIX_GetPermission(id, kSmsSend) == Permission::ONE_SHOT);
}

TEST_F(PermissionWindow, ALevelThatTheDomainForbidsCannotBeChosen)
{
    const SuiteFiles files = write();
    // Signing comes before the installation, which has to see the signed files to put the suite
    // into the domain.
    signForDomain(files.jad, files.jar, DomainType::ThirdParty);
    const int id = install(files);

    change(open(id), "Messaging", [](const Screen& chooser) {
        EXPECT_THAT(chooser.read().checkedItems, ElementsAre("Always Ask"));
        EXPECT_THAT(chooser.read().disabledItems,
                    ElementsAre("Ask Once Per Application", "Never Ask"));
        // The highlight starts on "Always Ask". The first Down reaches "Ask Once Per Application",
        // where Left is refused; the second reaches "Never Ask", where Select is refused. The
        // chooser therefore stays open, and the third Down reaches "Access Denied", which can be
        // taken.
        chooser.press({Key::Down, Key::Left, Key::Down, Key::Select});
        EXPECT_TRUE(chooser.isOpen());
        chooser.press({Key::Down, Key::Select});
    });
    EXPECT_TRUE(J2ME_PLIX_GetPermission(id, kSmsSend) == Permission::USER_DENIED);
}

TEST_F(PermissionWindow, ALevelThatCouldNotBeStoredIsForgotten)
{
    const int id = install(write());
    const Screen window = open(id);

    QList<bool> saves;
    QObject::connect(J2ME_PLIX_PermissionDialog::instance(), &J2ME_PLIX_PermissionDialog::saved,
                     [&](bool stored) { saves << stored; });

    ASSERT_TRUE(QFile::rename(permissionFile(id), scratch("away")));
    dialogs().clearTranscript();
    ASSERT_TRUE(window.moveTo("Network"));
    // The first answer is for the chooser, the second closes the failure message that follows it.
    dialogs().answer({choose("Never Ask"), Key::Left});
    window.press(Key::Select);
    EXPECT_EQ(window.read().currentItem, "Network\nAlways Ask");
    EXPECT_EQ(dialogs().transcript().last().title, "Installation Failed");
    EXPECT_EQ(dialogs().transcript().last().text, "Installation failed.");
    EXPECT_TRUE(window.isOpen());

    ASSERT_TRUE(QFile::rename(scratch("away"), permissionFile(id)));
    change(window, "Messaging", choose("Always Ask"));
    EXPECT_TRUE(J2ME_PLIX_GetPermission(id, kSmsSend) == Permission::ONE_SHOT);
    // The failed choice for "Network" must not be written along with the next one that succeeds.
    EXPECT_TRUE(J2ME_PLIX_GetPermission(id, kHttp) == Permission::ONE_SHOT);
    EXPECT_THAT(saves, ElementsAre(false, true));
    // The lambda refers to a local list, while the dialog lives on. Null for receiver and slot
    // cuts all connections of this signal, whoever made them.
    QObject::disconnect(J2ME_PLIX_PermissionDialog::instance(), &J2ME_PLIX_PermissionDialog::saved,
                        nullptr, nullptr);
}

TEST_F(PermissionWindow, AChoiceNeverReachesAnotherSuite)
{
    const int id = install(write());
    const int other = install(write({.name = "Draughts"}));
    EXPECT_FALSE(open(other + 1).isOpen());

    const Screen window = open(id);
    // Showing a suite that does not exist must leave the open window with its own suite, so the
    // change below still belongs to id.
    open(other + 1);
    change(window, "Network", choose("Never Ask"));
    EXPECT_TRUE(J2ME_PLIX_GetPermission(id, kHttp) == Permission::BLANKET_GRANTED);

    // The window turns to another suite while the chooser of the first is still open. The choice
    // made afterwards must not land on the suite now shown, which keeps its starting level.
    change(window, "Network", [&](const Screen& chooser) {
        open(other);
        choose("Access Denied").run(chooser);
    });
    EXPECT_TRUE(J2ME_PLIX_GetPermission(other, kHttp) == Permission::ONE_SHOT);
}

TEST(PermissionWords, EveryLevelHasItsWordsAndNoOtherValueHasAny)
{
    // Two different levels may share their words, but two levels joined with | are no level and
    // give an empty text.
    const std::pair<int, QString> cases[] = {
        {Permission::DENY, "Always Ask"},
        {Permission::BLANKET, "Ask Once Per Application"},
        {Permission::DENY_SESSION, "Ask Once Per Application"},
        {Permission::ALLOW | Permission::BLANKET, ""},
    };
    for (const auto& [level, words] : cases)
        EXPECT_EQ(J2ME_PLIX_PermissionDialog::getSettingText(static_cast<char>(level)), words);
}

} // namespace
} // namespace plix::test
