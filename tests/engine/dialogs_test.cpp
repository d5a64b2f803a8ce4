/*
 * Runs the engine's message boxes, prompts and install chooser against scripted key presses, then
 * checks the transcript of what was shown. Answers are set before a dialog runs, and the
 * transcript is read after it.
 */
#include "engine/install_dialog.h"
#include "engine/prompts.h"
#include "engine/status_messages.h"
#include "tests/engine/engine_test.h"

#include <algorithm>

namespace plix::test {
namespace {

using Dialogs = PhoneTest;

TEST_F(Dialogs, EachStatusCodeHasItsMessageOrNone)
{
    // Each row gives the codes that share a message, its title and a fragment of its text. An
    // empty title stands for a notice, and a code in no row must show nothing.
    const struct {
        QList<int> codes;
        QString title;
        QString words;
    } messages[] = {
        {{-1, -2, -3, -5, -8, -11, 901, 903, 913, 999},
         "Installation Failed",
         "Installation failed."},
        {{-4, 904, 905, 906, 961, 1603, 1604}, "Installation Failed", "due to an invalid file."},
        {{907}, "Installation Failed", "required files are missing."},
        {{908}, "Installation Failed", "not compatible with this device."},
        {{909}, "Installation Failed", "the certificate is invalid."},
        {{910}, "Installation Failed", "not authorized to run on this device."},
        {{911}, "Installation Failed", "unable to register with the network."},
        {{951}, "Installation Failed", "installer files are corrupt."},
        {{956}, "", "already exists on your phone."},
        {{958}, "", "successfully moved"},
        {{960}, "", "not able to be moved."},
        {{962}, "", "no newer version"},
        {{1601}, "Download Failed", "due to an invalid file."},
        {{1602}, "Download Failed", "invalid file locaion."},
    };
    dialogs().acceptAll();

    // The range also covers the gaps between listed codes, such as 0 and 902, which must stay
    // silent.
    for (int code = -100; code < 2000; ++code) {
        SCOPED_TRACE(code);
        dialogs().clearTranscript();
        J2ME_PLIX_Error_Message(code, "unused");

        const auto* const expected = std::ranges::find_if(
            messages, [&](const auto& message) { return message.codes.contains(code); });
        // This has to be an ASSERT: for an unlisted code `expected` is the end iterator, and a
        // message shown by mistake would make the loop below dereference it.
        ASSERT_EQ(dialogs().transcript().size(), expected == std::end(messages) ? 0 : 1);
        for (const Shown& shown : dialogs().transcript()) {
            EXPECT_EQ(shown.kind,
                      expected->title.isEmpty() ? Shown::Kind::Notice : Shown::Kind::Information);
            EXPECT_EQ(shown.title, expected->title);
            EXPECT_TRUE(shown.text.contains(expected->words)) << shown;
        }
    }
}

TEST_F(Dialogs, PromptsReportTheKeyAndSkipEmptyTexts)
{
    QString text = "Details";
    QString title = "Suite";
    bool accepted = false;
    // Three keys serve five calls, since the two boxes with empty text take none: Left goes to the
    // scroll dialog, Right to the choice, Left to the last dialog.
    dialogs().answer({Key::Left, Key::Right, Key::Left});

    J2ME_PLIX_MessageBox("Title", "");
    J2ME_PLIX_NoticeBox("Title", "");
    EXPECT_EQ(J2ME_PLIX_ScrollDialog(text, title, "Get", "Leave", accepted), 0);
    EXPECT_EQ(J2ME_PLIX_GeneralChooseDialog("Title", "Sure?", "Do", "Don't"), 0);
    J2ME_PLIX_DoubleScreenDlg(0, UMessageDlg::Question, "Title", "Text", "Only one", "").exec();

    EXPECT_TRUE(accepted);
    // The empty boxes leave no entry either, so index 0 is the scroll dialog.
    EXPECT_TRUE(dialogs().transcript()[0].hasIcon);
    EXPECT_EQ(dialogs().transcript()[1].rightKey, "Don't");
    // With the second label empty, "Only one" is not used and the left key reads "Yes".
    EXPECT_EQ(dialogs().transcript()[2].leftKey, "Yes");
}

TEST_F(Dialogs, TheChooserOffersTheCardOnlyWhileItIsInserted)
{
    removeCard();
    AM_InstallDlg chooser(AM_InstallDlg::NativePackage, "Notes", 0);
    // No device is chosen until exec() has been answered.
    EXPECT_EQ(chooser.getDevice(), AM_Global::NoDevice);
    dialogs().answer(Key::Left);

    EXPECT_EQ(chooser.exec(), 1);
    EXPECT_THAT(dialogs().transcript()[0].items, ElementsAre("Phone"));
    EXPECT_EQ(chooser.getDevice(), AM_Global::Phone);
}

} // namespace
} // namespace plix::test
