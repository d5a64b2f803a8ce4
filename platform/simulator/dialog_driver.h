#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <concepts>
#include <deque>
#include <functional>
#include <initializer_list>
#include <iosfwd>

class UProgressDlg;

namespace uqx {

/// The keys of the phone.
enum class Key {
    Left,     ///< the left soft key: "Yes", "OK", "Select"
    Right,    ///< the right soft key: "No", "Cancel", "Back"
    Select,   ///< the centre key
    Clear,    ///< the clear key
    Up,       ///< arrow up
    Down,     ///< arrow down
    Previous, ///< arrow left
    Next,     ///< arrow right
};

/// What a dialog or window shows.
struct Shown {
    enum class Kind {
        Question,     ///< UMessageDlg of type 0
        Confirmation, ///< UMessageDlg of type 1
        Information,  ///< UMessageDlg of type 2
        Notice,
        Choice, ///< USingleSelectDlg
        Progress,
        Menu,
        Popup, ///< any other UPopup
        Window,
    };

    Kind kind = Kind::Popup;
    QString title;
    bool hasIcon = false;
    QString text;
    QStringList items; ///< the rows; a row with a value reads "label\nvalue"
    QStringList disabledItems;
    QStringList checkedItems;
    /// The same rows by their index in `items`, for rows whose texts are equal.
    QList<qsizetype> disabledRows;
    QList<qsizetype> checkedRows;
    QString currentItem;
    QString leftKey;
    QString rightKey;
    int tabCount = 0;
    int totalSteps = 0;
    /// The value that the bar appeared with, then each one set while it was visible.
    QList<int> progress;
};

/// A few readable lines.
QString describe(const Shown& shown);
std::ostream& operator<<(std::ostream& out, const Shown& shown);

/// A dialog or window as its user meets it. It may outlive the window, which then counts as closed.
class Screen {
public:
    explicit Screen(QWidget* window = nullptr) : m_window(window) {}

    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] QWidget* window() const { return m_window; }

    /// What it shows now; of a window with tabs, the rows of the current one.
    [[nodiscard]] Shown read() const;

    /// Sends real key events, and processes the events that follow from each.
    void press(Key key) const;
    void press(std::initializer_list<Key> keys) const;

    /// Presses Up or Down until the cursor stands on the first row with this text or label.
    /// False when there is no such row.
    bool moveTo(const QString& item) const;

    /// The 240 x 320 picture; `picture().save("name.png")` keeps it.
    [[nodiscard]] QImage picture() const;

private:
    QPointer<QWidget> m_window;
};

/// How to answer one dialog: one key, or a function that does what it likes and closes the dialog.
struct Answer {
    Answer(Key key) : run([key](const Screen& screen) { screen.press(key); }) {}
    template <std::invocable<const Screen&> Function>
    Answer(Function function) : run(std::move(function))
    {}

    std::function<void(const Screen&)> run;
};

/// Moves to an item of a list or menu and presses the left soft key.
Answer choose(const QString& item);

/// Plays the phone's user for as long as it exists.
///
/// A call that opens a dialog returns only when the dialog is closed, so the answers are stated
/// beforehand and the transcript is read afterwards:
///
///     driver.answer({Key::Left, choose("Phone"), Key::Right}); // three dialogs
///     install();
///     driver.transcript().first().title;
///
/// Every modal pop-up takes one answer, except progress dialogs. Windows that are not modal take
/// none: they are driven through `top()`. A dialog without an answer, or one that its answer leaves
/// open, is dismissed and noted as a problem.
class DialogDriver : public QObject {
public:
    DialogDriver();

    /// Adds answers for the dialogs to come, one each.
    void answer(Answer next);
    void answer(std::initializer_list<Answer> next);

    /// Presses the left soft key of each dialog for which no answer is left.
    void acceptAll(bool on = true) { m_acceptAll = on; }

    /// Answers nothing from now on and only watches, because a person is at the keys.
    void leaveToUser() { m_leftToUser = true; }

    /// Presses the cancel key, once, when a visible progress dialog is set to this value. As with
    /// a real key, the dialog sees it when events are next processed.
    void cancelProgressAt(int step);

    /// Has a function called whenever a dialog or window appears or a visible progress bar is set.
    void watch(std::function<void(const Screen&)> watcher) { m_watcher = std::move(watcher); }

    /// The open dialog or window that appeared last; a closed Screen when there is none.
    [[nodiscard]] Screen top() const;

    /// Everything that has appeared, in order, as it was at that moment.
    [[nodiscard]] const QList<Shown>& transcript() const { return m_transcript; }
    /// The same without the progress dialogs.
    [[nodiscard]] QList<Shown> prompts() const;
    /// The values of all progress dialogs in the transcript.
    [[nodiscard]] QList<int> progressValues() const;
    void clearTranscript();

    /// What went against the plan: dialogs that were dismissed, and answers and cancellations that
    /// are still unused. Forgets all of them.
    [[nodiscard]] QStringList takeProblems();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowShown(QWidget* window);
    void progressSet(int step);
    void cancelIfPlanned(UProgressDlg* dialog);
    void respond(const Screen& screen);
    void dismiss(const Screen& screen, const QString& reason);

    std::deque<Answer> m_answers;
    QList<int> m_cancelSteps;
    bool m_acceptAll = false;
    bool m_leftToUser = false;
    std::function<void(const Screen&)> m_watcher;
    QList<Screen> m_screens;
    QList<Shown> m_transcript;
    QStringList m_problems;
};

} // namespace uqx
