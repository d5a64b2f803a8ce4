#include "platform/am/am_global.h"
#include "platform/toolkit/detail_view.h"
#include "platform/toolkit/form.h"
#include "platform/toolkit/icon_reader.h"
#include "platform/toolkit/main_widget.h"
#include "platform/toolkit/message_dialog.h"
#include "platform/toolkit/nav_tab_widget.h"
#include "platform/toolkit/notice_dialog.h"
#include "platform/toolkit/progress_dialog.h"
#include "platform/toolkit/single_select_dialog.h"
#include "tests/support/phone_test.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTest>
#include <QTranslator>

#include <gmock/gmock.h>

namespace plix::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class Toolkit : public PhoneTest {};

int ask(UMessageDlg::MessageDlgType type = UMessageDlg::Question)
{
    return UMessageDlg("Title", "Text", type).exec();
}

void clickAt(const Screen& screen, QPoint point)
{
    QTest::mouseClick(screen.window()->windowHandle(), Qt::LeftButton, {}, point);
}

void clickOn(const Screen& screen, const QWidget* row)
{
    clickAt(screen, row->mapTo(screen.window(), row->rect().center()));
}

bool isInView(const QWidget* row)
{
    return row->visibleRegion().boundingRect() == row->rect();
}

/// The picture of a message once Down has nothing more to show.
QImage endOfMessage(uqx::DialogDriver& dialogs, const QString& text)
{
    QImage picture;
    dialogs.answer([&picture](const Screen& screen) {
        while (std::exchange(picture, screen.picture()) != picture)
            screen.press(Key::Down);
        screen.press(Key::Left);
    });
    UMessageDlg("Title", text, UMessageDlg::Information).exec();
    return picture;
}

TEST_F(Toolkit, OnlyTheLeftSoftKeyAndReturnAccept)
{
    const auto clickLeft = [](const Screen& screen) { clickAt(screen, {20, 305}); };
    const auto clickRight = [](const Screen& screen) { clickAt(screen, {220, 305}); };
    const std::pair<uqx::Answer, int> cases[] = {{Key::Left, 1},  {Key::Select, 1},
                                                 {clickLeft, 1},  {Key::Right, 0},
                                                 {Key::Clear, 0}, {clickRight, 0}};
    for (const auto& [answer, result] : cases) {
        dialogs().answer(answer);
        EXPECT_EQ(ask(), result) << "case " << dialogs().transcript().size();
    }
}

TEST_F(Toolkit, NeitherAHeldKeyNorAKeyWithoutALabelAnswers)
{
    dialogs().answer([](const Screen& screen) {
        QKeyEvent held(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, {}, true);
        QApplication::sendEvent(screen.window(), &held);
        screen.press(Key::Right);
        EXPECT_TRUE(screen.isOpen());
        screen.press(Key::Left);
    });
    EXPECT_EQ(ask(UMessageDlg::Information), 1);
}

TEST_F(Toolkit, ADialogKeepsChosenSoftKeysAndOtherwiseHasThoseOfItsType)
{
    UMessageDlg dialog;
    const auto keys = [&] { return dialog.leftSoftkeyText() + '|' + dialog.rightSoftkeyText(); };
    EXPECT_EQ(keys(), "Yes|No");
    dialog.setSoftkeyText("Install", "Cancel");
    dialog.setType(UMessageDlg::Information);
    EXPECT_EQ(keys(), "Install|Cancel");
    dialog.setSoftkeyText({}, {});
    EXPECT_EQ(keys(), "OK|");
}

TEST_F(Toolkit, ADialogDismissesItselfAfterItsTime)
{
    dialogs().answer([](const Screen& screen) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.isOpen(); }));
    });
    EXPECT_EQ(UMessageDlg("Title", "Text", UMessageDlg::Information, 20).exec(), 0);
}

TEST_F(Toolkit, TheEndOfALongTextCanBeSeenAndMarkupIsText)
{
    for (const QString& start : {QString("Ein größerer Text. ").repeated(60), QString(900, 'x')}) {
        const QImage picture = endOfMessage(dialogs(), start + 'a');
        EXPECT_EQ(picture.size(), QSize(240, 320));
        EXPECT_EQ(picture, endOfMessage(dialogs(), start + 'a'));
        EXPECT_NE(picture, endOfMessage(dialogs(), start + 'b'));
    }
    EXPECT_NE(endOfMessage(dialogs(), "<i>x</i>"), endOfMessage(dialogs(), "<em>x</em>"));
}

TEST_F(Toolkit, AnEndlessWordDoesNotFreezeTheScreen)
{
    // Laid out as one word, this runs into the time limit of the test.
    dialogs().answer(Key::Left);
    EXPECT_EQ(UMessageDlg("Title", QString(300'000, 'x'), UMessageDlg::Question).exec(), 1);
}

TEST_F(Toolkit, NoticesAndStandardBoxesCloseWithOk)
{
    dialogs().acceptAll();
    UNoticeDlg(UNoticeDlg::Information, "", "Deleted.").exec();
    AM_Global::systemBusyMessageBox();
    AM_Global::installCompleteMessageBox();
    AM_Global::uninstallCompleteMessageBox();
    AM_Global::uninstallFailedMessageBox();

    ASSERT_EQ(dialogs().transcript().size(), 5);
    EXPECT_EQ(dialogs().transcript().first().text, "Deleted.");
    for (const Shown& shown : dialogs().transcript())
        EXPECT_TRUE(shown.hasIcon && shown.leftKey == "OK" && shown.rightKey.isEmpty()) << shown;
}

TEST_F(Toolkit, ADisabledItemCannotBeChosen)
{
    USingleSelectDlg dialog;
    UListBox* list = dialog.getListBox();
    for (const char* text : {"Off", "First", "Off too", "Last"})
        list->appendItem(text)->setEnabled(!QString(text).startsWith("Off"));

    dialogs().answer([list](const Screen& screen) {
        EXPECT_THAT(screen.read().checkedItems, ElementsAre("First"));
        screen.press({Key::Down, Key::Left, Key::Select});
        clickOn(screen, list->item(0));
        EXPECT_TRUE(screen.isOpen());
        EXPECT_THAT(screen.read().checkedItems, ElementsAre("First"));
        clickOn(screen, list->item(3));
        screen.press(Key::Select);
    });
    EXPECT_EQ(dialog.exec(), 1);
    EXPECT_EQ(list->checkedItem(), list->item(3));
}

TEST_F(Toolkit, ChineseAndJapaneseTextsShowTheirOwnGlyphs)
{
    const auto pictureOf = [this](const QString& title) {
        QImage picture;
        dialogs().answer([&picture](const Screen& screen) {
            picture = screen.picture();
            screen.press(Key::Left);
        });
        UMessageDlg(title, title, UMessageDlg::Information).exec();
        return picture;
    };
    // Without glyphs, each character of a pair would be drawn as the same empty box.
    EXPECT_TRUE(pictureOf("将棋") != pictureOf("象棋"));
    EXPECT_TRUE(pictureOf("しょうぎ") != pictureOf("しょうひ"));
    EXPECT_TRUE(pictureOf("カード") != pictureOf("コード"));
}

TEST_F(Toolkit, TheDescriptionMarksRowsWhoseTextsAreEqualOneByOne)
{
    USingleSelectDlg dialog;
    UListBox* list = dialog.getListBox();
    for (const char* text : {"Internet", "Internet", "Off"})
        list->appendItem(text)->setEnabled(QString(text) != "Off");
    list->checkItem(1);

    dialogs().answer([](const Screen& screen) {
        const QString text = describe(screen.read());
        EXPECT_THAT(text.toStdString(),
                    testing::HasSubstr("- Internet\n    * Internet\n    - Off (disabled)"));
        screen.press(Key::Right);
    });
    dialog.exec();
}

TEST_F(Toolkit, ALongListBelowALongTextScrollsWithTheCursor)
{
    USingleSelectDlg dialog;
    dialog.setInstructText(QString("Read this first. ").repeated(50));
    UListBox* list = dialog.getListBox();
    for (int i = 0; i < 30; ++i)
        list->appendItem(QString::number(i));

    dialogs().answer([list](const Screen& screen) {
        const QImage start = screen.picture();
        EXPECT_FALSE(isInView(list->item(0)));
        EXPECT_TRUE(screen.moveTo("29") && isInView(list->item(29)));
        EXPECT_TRUE(screen.moveTo("0") && isInView(list->item(0)));
        for (int i = 0; i < 20; ++i)
            screen.press(Key::Up);
        EXPECT_EQ(screen.picture(), start);
        clickAt(screen, {238, 290}); // the foot of the scroll bar
        EXPECT_TRUE(isInView(list->item(29)));
        screen.press(Key::Right);
    });
    dialog.exec();
}

TEST_F(Toolkit, ProgressCanBeCancelledAndTakenUpAgain)
{
    UProgressDlg progress("Installing", "Game", 4);
    dialogs().cancelProgressAt(2);
    dialogs().answer(Key::Right);
    progress.show();

    QList<int> cancelledAt;
    for (int step = 1; step <= 4; ++step) {
        EXPECT_TRUE(progress.isVisible());
        progress.setProgress(step);
        QApplication::processEvents();
        if (progress.wasCancelled() && ask() == 0) {
            cancelledAt << step;
            progress.reset();
            progress.show();
        }
    }
    EXPECT_THAT(cancelledAt, ElementsAre(2));
    EXPECT_THAT(dialogs().progressValues(), ElementsAre(0, 1, 2, 3, 4));
    EXPECT_FALSE(progress.isVisible());

    progress.setAutoReset(false);
    progress.show();
    progress.setProgress(99);
    dialogs().top().press({Key::Select, Key::Left});
    EXPECT_FALSE(progress.wasCancelled());
    dialogs().top().press(Key::Clear);
    EXPECT_TRUE(progress.wasCancelled());
    EXPECT_EQ(progress.progress(), 4);
}

TEST_F(Toolkit, TheProgressBarStaysInViewBelowALongText)
{
    UProgressDlg progress("Installing", QString("A long name. ").repeated(80), 4);
    progress.show();
    const QImage before = dialogs().top().picture();
    progress.setProgress(2);
    EXPECT_NE(dialogs().top().picture(), before);
}

TEST_F(Toolkit, AWindowWithTabsFollowsTheMouse)
{
    UKbMainWidget window;
    auto* tabs = new UNavTabWidget;
    auto* details = new UDetailView;
    auto* form = new UFormContainer;
    auto* box = new UCheckBox;
    window.setContentWidget(tabs);
    tabs->addTab(details, {}, "Details");
    tabs->addTab(form, {}, "Form");
    form->addChild(box);
    details->setParser(UStructureDataParser("text/x-url"));
    const UDetailItem* plain = details->appendItem("Plain", "http://example.org/a");
    UDetailItem* link = details->appendItem("Link", "http://example.org/b");
    details->enableRecognition(link);
    QStringList opened;
    QObject::connect(details, &UDetailView::returnPressed,
                     [&](const UDetailItem* item) { opened << item->value(); });
    window.show();

    const Screen screen = dialogs().top();
    clickOn(screen, plain);
    clickOn(screen, link);
    EXPECT_THAT(opened, ElementsAre("http://example.org/b"));

    clickAt(screen, tabs->mapTo(&window, QPoint(200, 10)));
    clickOn(screen, box);
    EXPECT_TRUE(box->isChecked());
    screen.press(Key::Select);
    EXPECT_FALSE(box->isChecked());
}

TEST_F(Toolkit, TextsAreTranslatedByClassAndFallBackToEnglish)
{
    struct German : QTranslator {
        QString translate(const char* context, const char* id, const char*, int) const override
        {
            return QByteArray(context) + ' ' + id == "UMessageDlg TXT_RID_SOFTKEY_YES" ? "Ja"
                                                                                       : QString();
        }
    } german;
    QApplication::installTranslator(&german);

    EXPECT_EQ(UMessageDlg().leftSoftkeyText(), "Ja");
    EXPECT_EQ(UNoticeDlg::tr("TXT_RID_SOFTKEY_YES", "Yes"), "Yes");
    EXPECT_EQ(QObject::tr("FMT_RID_MOVING_1", "Moving %1…"), "Moving %1…");
    EXPECT_EQ(QObject::tr("Open", "a verb"), "Open");
}

TEST_F(Toolkit, AnUnknownIconIsNull)
{
    EXPECT_FALSE(RES_ICON_Reader::getIcon("fm_java_midlet_small.gif", true).isNull());
    EXPECT_TRUE(RES_ICON_Reader::getIcon("missing.gif", true).isNull());
}

TEST_F(Toolkit, TheDriverReportsWhatGoesAgainstItsPlanAndNeverHangs)
{
    while (ask() == 0) {
    }
    EXPECT_TRUE(dialogs().takeProblems().first().startsWith("unexpected dialog: [question] Title"));

    dialogs().answer({Key::Down, Key::Left});
    dialogs().cancelProgressAt(3);
    EXPECT_EQ(ask(), 0);
    EXPECT_EQ(dialogs().takeProblems().size(), 3);
    EXPECT_THAT(dialogs().takeProblems(), IsEmpty());
}

} // namespace
} // namespace plix::test
