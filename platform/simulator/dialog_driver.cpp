/*
 * Watches an application's windows and answers its modal dialogs in place of a user. An
 * application-wide event filter notices when a popup or main widget is shown; windowShown()
 * records its content in the transcript and queues respond() for a modal one, which runs the next
 * planned answer through the key presses of a Screen. Progress dialogs are followed step by step
 * instead, and can be cancelled at a planned step. Unexpected and unclosed dialogs are noted for
 * takeProblems(), which also empties the plans.
 */
#include "platform/simulator/dialog_driver.h"

#include "platform/toolkit/list_item.h"
#include "platform/toolkit/main_widget.h"
#include "platform/toolkit/message_dialog.h"
#include "platform/toolkit/nav_tab_widget.h"
#include "platform/toolkit/notice_dialog.h"
#include "platform/toolkit/options_menu.h"
#include "platform/toolkit/progress_dialog.h"
#include "platform/toolkit/single_select_dialog.h"
#include "platform/toolkit/soft_key.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <ostream>
#include <utility>

namespace uqx {
namespace {

using Kind = Shown::Kind;

// In the order of Key and of Kind.
constexpr Qt::Key kKeyCodes[] = {Qt::Key_F1, Qt::Key_F2,   Qt::Key_Return, Qt::Key_Escape,
                                 Qt::Key_Up, Qt::Key_Down, Qt::Key_Left,   Qt::Key_Right};
constexpr const char* kKindNames[] = {"question", "confirmation", "information", "notice", "choice",
                                      "progress", "menu",         "pop-up",      "window"};

/// Rejecting can lead back to the same question for ever, so after this many it is accepted.
constexpr int kMaxRejections = 8;

/// Enough to scroll through any text that a screen is likely to hold.
constexpr int kMaxCursorPresses = 1000;

// A popup that matches none of the dialog types counts as a plain pop-up, and a message of neither
// named type as information.
Kind kindOf(const UPopup* popup)
{
    if (const auto* message = qobject_cast<const UMessageDlg*>(popup)) {
        if (message->type() == UMessageDlg::Question)
            return Kind::Question;
        return message->type() == UMessageDlg::Confirmation ? Kind::Confirmation
                                                            : Kind::Information;
    }
    if (qobject_cast<const UNoticeDlg*>(popup))
        return Kind::Notice;
    if (qobject_cast<const USingleSelectDlg*>(popup))
        return Kind::Choice;
    if (qobject_cast<const UProgressDlg*>(popup))
        return Kind::Progress;
    return qobject_cast<const UOptionsMenu*>(popup) ? Kind::Menu : Kind::Popup;
}

QList<UListItem*> rowsOf(const QWidget* window)
{
    QList<UListItem*> rows = window ? window->findChildren<UListItem*>() : QList<UListItem*>();
    // The search also goes into child windows, so rows that belong to another window are dropped,
    // as are hidden ones.
    rows.removeIf([window](const UListItem* row) {
        return row->window() != window || !row->isVisibleTo(window);
    });
    return rows;
}

void readPopup(const UPopup* popup, Shown& shown)
{
    shown.kind = kindOf(popup);
    shown.title = popup->title();
    shown.hasIcon = !popup->titleIcon().isNull();
    shown.text = popup->instructText();
    shown.leftKey = popup->leftSoftkeyText();
    shown.rightKey = popup->rightSoftkeyText();
    if (const auto* dialog = qobject_cast<const UProgressDlg*>(popup)) {
        shown.totalSteps = dialog->totalSteps();
        // The list starts with the value at the time of reading; progressSet() adds later ones to
        // the transcript's entry.
        shown.progress = {dialog->progress()};
    }
}

void readMainWidget(const UMainWidget* window, Shown& shown)
{
    shown.kind = Kind::Window;
    shown.title = window->title();
    if (const USoftKey* bar = window->softKey()) {
        shown.leftKey = bar->text(USoftKey::Left);
        shown.rightKey = bar->text(USoftKey::Right);
    }
    if (const auto* tabs = window->findChild<UNavTabWidget*>())
        shown.tabCount = tabs->count();
}

void readRows(const QWidget* window, Shown& shown)
{
    for (const UListItem* row : rowsOf(window)) {
        // The size of items is this row's index until its text is appended, so both checks must
        // come before that: the third row is noted as 2.
        if (!row->isEnabled()) {
            shown.disabledItems << row->text();
            shown.disabledRows << shown.items.size();
        }
        if (row->isChecked()) {
            shown.checkedItems << row->text();
            shown.checkedRows << shown.items.size();
        }
        shown.items << row->text();
        if (row->isCurrent())
            shown.currentItem = row->text();
    }
}

} // namespace

QString describe(const Shown& shown)
{
    QStringList lines{
        QString("[%1] %2").arg(kKindNames[static_cast<int>(shown.kind)], shown.title).trimmed()};
    lines << shown.text.split('\n', Qt::SkipEmptyParts);
    for (qsizetype row = 0; row < shown.items.size(); ++row) {
        // Marks go by row index and not by text, so that two rows with the same text stay apart. A
        // checked but disabled row reads "* Bell (disabled)".
        lines << (shown.checkedRows.contains(row) ? "* " : "- ") +
                     QString(shown.items[row]).trimmed().replace('\n', "  ") +
                     (shown.disabledRows.contains(row) ? " (disabled)" : "");
    }
    QStringList keys{shown.leftKey, shown.rightKey};
    keys.removeAll(QString());
    if (!keys.isEmpty())
        lines << '<' + keys.join("> <") + '>';
    return lines.join("\n    ");
}

std::ostream& operator<<(std::ostream& out, const Shown& shown)
{
    return out << describe(shown).toStdString();
}

bool Screen::isOpen() const
{
    return m_window && m_window->isVisible();
}

Shown Screen::read() const
{
    Shown shown;
    if (const auto* popup = qobject_cast<UPopup*>(m_window))
        readPopup(popup, shown);
    else if (const auto* window = qobject_cast<UMainWidget*>(m_window))
        readMainWidget(window, shown);
    readRows(m_window, shown);
    return shown;
}

void Screen::press(Key key) const
{
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        // The press may already close the window, and then no release is sent.
        if (!isOpen())
            break;
        QKeyEvent event(type, kKeyCodes[static_cast<int>(key)], Qt::NoModifier);
        QWidget* focus = m_window->focusWidget();
        QApplication::sendEvent(focus ? focus : m_window.data(), &event);
    }
    QApplication::processEvents();
}

void Screen::press(std::initializer_list<Key> keys) const
{
    for (const Key key : keys)
        press(key);
}

bool Screen::moveTo(const QString& item) const
{
    const QList<UListItem*> rows = rowsOf(m_window);
    const auto target = std::ranges::find_if(rows, [&item](const UListItem* row) {
        return row->text() == item || row->text().section('\n', 0, 0) == item;
    });
    if (target == rows.end())
        return false;
    // A current row before the target means going down. Without a current row the search ends at
    // rows.end(), which is not before the target, so the cursor goes up.
    const Key key =
        std::ranges::find_if(rows, &UListItem::isCurrent) < target ? Key::Down : Key::Up;
    // When the cursor is already on the target no key is pressed; the limit ends the loop when it
    // cannot get there.
    for (int presses = 0; presses < kMaxCursorPresses && !(*target)->isCurrent(); ++presses)
        press(key);
    return (*target)->isCurrent();
}

QImage Screen::picture() const
{
    if (!m_window)
        return {};
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return m_window->grab().toImage();
}

Answer choose(const QString& item)
{
    // The item is captured by value because the answer runs later, when the dialog is up. Without
    // such a row no key is pressed, and respond() reports the dialog if it is still open.
    return [item](const Screen& screen) {
        if (screen.moveTo(item))
            screen.press(Key::Left);
    };
}

DialogDriver::DialogDriver()
{
    // A filter on the application object sees events before the widgets do, so that object must
    // exist before the driver.
    QCoreApplication::instance()->installEventFilter(this);
}

void DialogDriver::answer(Answer next)
{
    m_answers.push_back(std::move(next));
}

void DialogDriver::answer(std::initializer_list<Answer> next)
{
    m_answers.insert(m_answers.end(), next);
}

void DialogDriver::cancelProgressAt(int step)
{
    // Each planned step serves for one cancellation; the same step given twice can cancel twice.
    m_cancelSteps.append(step);
}

Screen DialogDriver::top() const
{
    // windowShown() appends, so the search from the end finds the open window that was shown last.
    const auto found = std::find_if(m_screens.rbegin(), m_screens.rend(),
                                    [](const Screen& screen) { return screen.isOpen(); });
    return found == m_screens.rend() ? Screen() : *found;
}

QList<Shown> DialogDriver::prompts() const
{
    QList<Shown> prompts = m_transcript;
    prompts.removeIf([](const Shown& shown) { return shown.kind == Kind::Progress; });
    return prompts;
}

QList<int> DialogDriver::progressValues() const
{
    QList<int> values;
    for (const Shown& shown : m_transcript)
        values += shown.progress;
    return values;
}

void DialogDriver::clearTranscript()
{
    m_transcript.clear();
}

QStringList DialogDriver::takeProblems()
{
    // Taking the lists out resets the driver, including the number of problems that dismiss()
    // compares with its limit.
    if (const std::size_t unused = std::exchange(m_answers, {}).size())
        m_problems << QString("%1 answer(s) left unused").arg(unused);
    for (const int step : std::exchange(m_cancelSteps, {}))
        m_problems
            << QString("no progress dialog reached %1, where it was to be cancelled").arg(step);
    return std::exchange(m_problems, {});
}

bool DialogDriver::eventFilter(QObject* watched, QEvent* event)
{
    // Spontaneous events come from the window system, as when a window is restored, and do not
    // mean a new dialog.
    if (event->type() == QEvent::Show && !event->spontaneous() &&
        (qobject_cast<UPopup*>(watched) || qobject_cast<UMainWidget*>(watched)))
        windowShown(static_cast<QWidget*>(watched));
    return false;
}

void DialogDriver::windowShown(QWidget* window)
{
    const Screen screen(window);
    // A window that is shown again moves to the end of the list, where top() looks first.
    m_screens.removeIf(
        [window](const Screen& old) { return !old.isOpen() || old.window() == window; });
    m_screens.append(screen);
    m_transcript.append(screen.read());
    if (m_watcher)
        m_watcher(screen);

    if (auto* dialog = qobject_cast<UProgressDlg*>(window)) {
        // The same dialog can be shown more than once; a second connection would record each step
        // twice.
        connect(dialog, &UProgressDlg::progressChanged, this, &DialogDriver::progressSet,
                Qt::UniqueConnection);
        cancelIfPlanned(dialog);
    } else if (window->isModal() && !m_leftToUser) {
        // Queued, so that the keys arrive in the dialog's own event loop.
        QMetaObject::invokeMethod(
            this, [this, screen] { respond(screen); }, Qt::QueuedConnection);
    }
}

void DialogDriver::progressSet(int step)
{
    auto* dialog = static_cast<UProgressDlg*>(sender());
    if (!dialog->isVisible())
        return;
    // Steps go to the latest progress entry. After clearTranscript() there may be none, and the
    // step is then not recorded.
    const auto entry =
        std::find_if(m_transcript.rbegin(), m_transcript.rend(),
                     [](const Shown& shown) { return shown.kind == Kind::Progress; });
    if (entry != m_transcript.rend())
        entry->progress.append(step);
    if (m_watcher)
        m_watcher(Screen(dialog));
    cancelIfPlanned(dialog);
}

void DialogDriver::cancelIfPlanned(UProgressDlg* dialog)
{
    // The key is posted and not sent, so that the call that set this step can finish before the
    // dialog handles it.
    if (m_cancelSteps.removeOne(dialog->progress()))
        QApplication::postEvent(dialog,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier));
}

void DialogDriver::respond(const Screen& screen)
{
    // The dialog may have closed while this call was queued.
    if (!screen.isOpen())
        return;
    if (m_answers.empty() && !m_acceptAll)
        return dismiss(screen, "unexpected dialog");

    Answer next = Key::Left;
    if (!m_answers.empty()) {
        // The answer leaves the queue before it runs, because its keys can open another dialog,
        // which takes the next one.
        next = std::move(m_answers.front());
        m_answers.pop_front();
    }
    next.run(screen);
    if (screen.isOpen())
        dismiss(screen, "its answer left this dialog open");
    // The answer ran inside the dialog's event loop and processed events of its own, which may
    // have taken the loop's wake-up when the dialog closed; without one, the loop waits forever.
    QAbstractEventDispatcher::instance()->wakeUp();
}

void DialogDriver::dismiss(const Screen& screen, const QString& reason)
{
    // The entry is added before the count is compared, so with a limit of 8 the first eight
    // dialogs are rejected and the ninth is accepted.
    m_problems << reason + ": " + describe(screen.read());
    if (auto* dialog = qobject_cast<QDialog*>(screen.window()))
        dialog->done(m_problems.size() > kMaxRejections ? QDialog::Accepted : QDialog::Rejected);
}

} // namespace uqx
