/*
 * Runs the dialog classes with queued answers and compares the titles, texts and keys recorded in
 * the transcript with what the classes were given. Answers must be queued before exec() or
 * MessageBox(), and lastShown() needs a dialog to have been shown.
 */
#include "nativepm/dialog_adapters.h"
#include "nativepm/qt_package_manager.h"
#include "nativepm/uninstall_confirm_dialog.h"
#include "platform/toolkit/icon_reader.h"
#include "tests/support/phone_test.h"

#include <gtest/gtest.h>

#include <memory>

namespace plix::test {
namespace {

class NativeDialogs : public PhoneTest {
protected:
    /// The last dialog as "title|text|left key|right key".
    QString lastShown()
    {
        const Shown shown = dialogs().transcript().last();
        return QStringList{shown.title, shown.text, shown.leftKey, shown.rightKey}.join('|');
    }
};

// The keys 1, 2 and 3 given to the constructor do not appear: the box shows OK until setKeyText(),
// after which a confirmation shows the first two of three texts.
TEST_F(NativeDialogs, TheMessageBoxTakesItsKeysOnlyFromSetKeyText)
{
    const std::unique_ptr<AM_MsgBoxInterface> box = std::make_unique<AM_MsgBoxImpl>(
        nullptr, "Title", RES_ICON_Reader::getIcon("Dialog_Error.gif"), "1", "2", "3", nullptr, 1,
        0, 0);
    dialogs().answer({Key::Left, Key::Right});
    EXPECT_EQ(box->exec(), QDialog::Accepted);
    EXPECT_EQ(lastShown(), "Title||OK|");
    EXPECT_TRUE(dialogs().transcript().last().hasIcon);

    box->setType(AM_MsgBoxInterface::Confirmation);
    box->setKeyText("A", "B", "C");
    EXPECT_EQ(box->exec(), QDialog::Rejected);
    EXPECT_EQ(lastShown(), "Title||A|B");
    EXPECT_EQ(dialogs().transcript().last().kind, Shown::Kind::Confirmation);
}

// The second call passes no keys and must fall back to OK instead of showing A and C again.
TEST_F(NativeDialogs, TheManagersBoxShowsTheFirstAndThirdKeyAndForgetsItsLastUse)
{
    AM_QtPackageManager manager;
    dialogs().acceptAll();
    manager.MessageBox({}, "One", "first", "A", "B", "C");
    EXPECT_EQ(lastShown(), "One|first|A|C");
    manager.MessageBox({}, "Two", "second", {}, {}, {});
    EXPECT_EQ(lastShown(), "Two|second|OK|");
}

TEST_F(NativeDialogs, TheProgressDialogIgnoresCancelTextsAndGoesWithItsInterface)
{
    std::unique_ptr<AM_ProgressDlgInterface> progress = std::make_unique<AM_ProgressDlgImpl>(
        "Title", "text", "Stop", 200, nullptr, nullptr, true, 0);
    progress->setCancelButtonText("Halt");
    progress->setProgressTotalStep(4);
    progress->setAutoReset(false);
    progress->show();
    // Step 4 of 4 is the end, but without auto reset the dialog has to stay open for the checks
    // below.
    progress->setProgress(4);
    EXPECT_EQ(lastShown(), "Title|text||Cancel");
    const Screen screen = dialogs().top();
    ASSERT_TRUE(screen.isOpen());
    EXPECT_EQ(screen.read().totalSteps, 4);

    progress.reset();
    EXPECT_EQ(screen.window(), nullptr);
}

TEST_F(NativeDialogs, TheConfirmationShowsOnlyTheNameAndItsSlotsAnswerIt)
{
    // The name holds markup and a placeholder, which have to come out unchanged in the question.
    AM_UninstallConfirmDlg dialog("<b>%1 Notes", "second", "third");
    dialogs().answer(
        {[&](const Screen&) { dialog.slotOk(); }, [&](const Screen&) { dialog.slotCancel(); }});
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(lastShown(), "Uninstall|Would you like to uninstall <b>%1 Notes?|Yes|No");
}

} // namespace
} // namespace plix::test
