/*
 * Drives the settings window of an installed suite with key presses and checks what other programs
 * then read from the registry. The fixture installs the suite and sets three profiles; open()
 * shows the dialog, pickProfile() and toggleProtection() change it, and the right key saves or
 * cancels, depending on whether anything changed. The dialog is a single instance, so a Screen
 * from an earlier open() goes on working after a later one. Profile lists pass through the
 * NAPI_ListAllProfile defined here, which wraps the real one.
 */
#include "platform/napi/network_profiles.h"
#include "settings/app_settings_dialog.h"
#include "storage/registry.h"
#include "storage/suite_index.h"
#include "tests/settings/settings_test.h"
#include "tests/support/fault_injection.h"

#include <dlfcn.h>

/// A careless network layer: a name that reaches the end of its slot has '!' for its closing zero.
int NAPI_ListAllProfile(char* names, int* count)
{
    // RTLD_NEXT looks for the definition that comes after this one; a plain call would recurse.
    // __func__ is the bare name, so the lookup relies on C linkage.
    const auto real = reinterpret_cast<decltype(&NAPI_ListAllProfile)>(dlsym(RTLD_NEXT, __func__));
    const int result = real(names, count);
    for (qsizetype slot = 1; names && slot <= *count; ++slot) {
        char* end = names + slot * NAPI_PROFILE_NAME_SIZE;
        // In a slot of 64 bytes, a name of 63 letters has its last letter at end[-2], so its
        // closing zero at end[-1] becomes '!'. A shorter name in a zero-filled slot stays as it
        // is.
        if (end[-2] != '\0')
            end[-1] = '!';
    }
    return result;
}

namespace plix::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr int kProtectionSwitch = 159;

class SettingsWindow : public SettingsTest {
protected:
    // The member id is initialised before this body runs, so the suite is installed first. "None"
    // is also the window's own entry for no profile, which makes the chooser list that text twice.
    SettingsWindow() { setProfiles({"Büro", "None", "Home"}); }

    Screen open(int suiteId)
    {
        J2ME_PLIX_AppSettingsDialog::instance()->show(suiteId);
        return dialogs().top();
    }

    void pickProfile(const Screen& window, const uqx::Answer& answer)
    {
        // A failed ASSERT leaves this helper but not the test that called it. The answer is queued
        // before the press, because the chooser opens and is answered during it.
        ASSERT_TRUE(window.moveTo("Data Connection:"));
        dialogs().answer(answer);
        window.press(Key::Select);
    }

    static void toggleProtection(const Screen& window)
    {
        ASSERT_TRUE(window.moveTo("Do not remove"));
        window.press(Key::Select);
    }

    /// The profile and the protection, as other programs read them.
    [[nodiscard]] std::pair<QString, bool> stored() const
    {
        std::pair<QString, bool> settings;
        EXPECT_EQ(J2ME_PLIX_GetConnectionProfileFromReg(id, settings.first), 0);
        EXPECT_EQ(J2ME_PLIX_GetProtectMode(id, settings.second), 0);
        return settings;
    }

    const int id = install(write({.name = "Шахматы à"}));
};

TEST_F(SettingsWindow, SavesTheProfileAndTheProtectionAndShowsThemAgain)
{
    const Screen window = open(id);
    EXPECT_EQ(window.read().title, "Шахматы à");
    pickProfile(window, choose("Büro"));
    toggleProtection(window);
    EXPECT_EQ(window.read().rightKey, "Save");
    window.press(Key::Right);
    EXPECT_FALSE(window.isOpen());
    EXPECT_THAT(stored(), testing::Pair("Büro", true));

    const Shown again = open(id).read();
    EXPECT_THAT(again.items, ElementsAre("Data Connection:\nBüro", "Do not remove"));
    EXPECT_THAT(again.checkedItems, ElementsAre("Do not remove"));
    EXPECT_EQ(again.rightKey, "Cancel");

    // This picks the window's own entry, which is stored as an empty name, unlike a profile that
    // is called "None".
    pickProfile(window, choose("None"));
    toggleProtection(window);
    window.press(Key::Right);
    EXPECT_THAT(stored(), testing::Pair("", false));
}

TEST_F(SettingsWindow, EveryWayToCancelLeavesThePhoneUntouched)
{
    const Snapshot before = snapshot();
    const Screen window = open(id);
    const qsizetype objects = window.window()->findChildren<QObject*>().size();
    toggleProtection(window);
    window.press(Key::Clear);
    EXPECT_FALSE(window.isOpen());

    pickProfile(open(id), choose("Home"));
    dialogs().answer(choose("Cancel"));
    window.press(Key::Left);
    EXPECT_FALSE(window.isOpen());

    // Right leaves the chooser without taking the highlighted row, so the window still counts as
    // unchanged and offers "Cancel".
    pickProfile(open(id), [](const Screen& list) { list.press({Key::Down, Key::Right}); });
    EXPECT_EQ(window.read().rightKey, "Cancel");
    window.press(Key::Right);
    EXPECT_FALSE(window.isOpen());

    EXPECT_THAT(changesBetween(before, snapshot()), IsEmpty());
    EXPECT_EQ(open(id).window()->findChildren<QObject*>().size(), objects);
}

TEST_F(SettingsWindow, WithoutTheOperatorsSwitchTheProtectionIsHiddenAndKept)
{
    toggleProtection(open(id));
    dialogs().top().press(Key::Right);

    setSwitch(kProtectionSwitch, false);
    const Screen window = open(id);
    EXPECT_THAT(window.read().items, ElementsAre("Data Connection:\nNone"));
    // The second "None" is a profile of that name.
    pickProfile(window, [](const Screen& list) { list.press({Key::Down, Key::Down, Key::Left}); });
    // Saving while the row is hidden must keep the protection that was stored above, not write it
    // as off.
    window.press(Key::Right);
    EXPECT_THAT(stored(), testing::Pair("None", true));

    setSwitch(kProtectionSwitch, true);
    setProfiles({});
    EXPECT_THAT(open(id).read().checkedItems, ElementsAre("Do not remove"));
}

TEST_F(SettingsWindow, AProfileNameThatFillsItsSlotEndsThere)
{
    // Both slots are full, so a reader looking for a zero would run from the first name into the
    // second. Stopping at the slot's end gives 64 characters, the last one '!'.
    const QString first(63, 'a');
    const QString last(63, 'z');
    setProfiles({first, last});
    pickProfile(open(id), Key::Right);
    EXPECT_THAT(dialogs().transcript().last().items, ElementsAre("None", first + '!', last + '!'));
}

TEST_F(SettingsWindow, AFailedSaveIsToldAndKeepsTheFileAndTheChoiceOnScreen)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    const QString registryFile = J2ME_PLIX_GetSuiteHome(id) + "/registry.txt";
    const QByteArray kept = contentOf(registryFile);
    QList<bool> saves;
    const QMetaObject::Connection connection = QObject::connect(
        J2ME_PLIX_AppSettingsDialog::instance(), &J2ME_PLIX_AppSettingsDialog::saved,
        [&](bool stored) { saves << stored; });
    /// Saves a change, and tells whether the window stayed open with a failure message.
    const auto save = [&](int suiteId) {
        const Screen window = open(suiteId);
        toggleProtection(window);
        dialogs().clearTranscript();
        window.press(Key::Right);
        const bool told = window.isOpen() && dialogs().transcript().size() == 1 &&
                          dialogs().transcript().first().title == "Installation Failed" &&
                          dialogs().transcript().first().text == "Installation failed.";
        if (window.isOpen())
            window.press(Key::Clear);
        return told;
    };

    dialogs().acceptAll();
    EXPECT_TRUE(save(id + 1)) << "a suite that is gone";
    EXPECT_THAT(saves, ElementsAre(false));
    int failures = 0;
    // A registry that is in place holds the choice, also when its folder could not be flushed.
    for (const Operations kind : {Operations::Any, Operations::Flushes}) {
        // The run without a fault that ends the inner loop has saved its change, so the file is
        // put back before the next kind.
        putFile(registryFile, kept);
        // Fails the first file operation of a save, then the second, and so on, until a save has
        // fewer than nth of them.
        for (int nth = 1;; ++nth) {
            bool told = false;
            const Fault fault = failFileOperationOf(kind, nth, [&] { told = save(id); });
            if (fault.isEmpty())
                break;
            SCOPED_TRACE(qPrintable(fault));
            EXPECT_NE(told, saves.last());
            if (saves.last()) {
                EXPECT_THAT(stored(), testing::Pair("", true));
                // Without this the next toggle would switch the protection off again, and the
                // check for true would fail.
                putFile(registryFile, kept);
            } else {
                ++failures;
                EXPECT_EQ(contentOf(registryFile), kept);
            }
        }
    }
    // The lambda writes to a local list, and the dialog outlives this test.
    QObject::disconnect(connection);
    EXPECT_GT(failures, 0);
}

} // namespace
} // namespace plix::test
