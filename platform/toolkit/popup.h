#pragma once

#include "platform/base/export.h"

#include <QBasicTimer>
#include <QDialog>
#include <QPixmap>
#include <QString>

class QVBoxLayout;
class USoftKey;

namespace uqx {
class Label;
class ScrollPane;
class TitleBar;
} // namespace uqx

/// A card over the screen, with a title, a text, room for one more widget, and two soft keys. The
/// window of its parent, if that is open, shows dimly behind it.
///
/// F1 and Return press the left soft key, F2 the right one, and Escape is the clear key. A soft key
/// without a label does nothing. `exec()` gives 1 for the left soft key and 0 for any other ending.
/// All texts are plain, decoded text; they wrap and scroll.
///
/// Translation: wherever the toolkit is loaded, the `tr(resourceId, english)` of every QObject
/// class (`UMessageDlg::tr`, `QObject::tr`, that of your own Q_OBJECT class) asks Qt's translators,
/// with the class name as context, and falls back to `english`. Resource ids begin with "TXT_RID_"
/// or "FMT_RID_".
class UQX_EXPORT UPopup : public QDialog {
    Q_OBJECT

public:
    /// `flags` are Qt::WindowFlags.
    explicit UPopup(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                    unsigned int flags = 0);

    void setTitle(const QString& title);
    [[nodiscard]] QString title() const;

    /// A null pixmap removes the icon.
    void setTitleIcon(const QPixmap& icon);
    [[nodiscard]] QPixmap titleIcon() const;

    void setInstructText(const QString& text);
    [[nodiscard]] QString instructText() const;

    /// Labels both soft keys. Two empty texts bring back the dialog's own labels, so that it can
    /// still be answered.
    void setSoftkeyText(const QString& left, const QString& right);
    void setLeftSoftkeyText(const QString& text);
    void setRightSoftkeyText(const QString& text);
    [[nodiscard]] QString leftSoftkeyText() const;
    [[nodiscard]] QString rightSoftkeyText() const;

    /// Rejects the pop-up this many milliseconds after each showing; never when 0 or less.
    void setAutoDismissTime(int milliseconds);

    /// Puts a widget below the text and takes ownership. The widget gets the keys first.
    void insertChild(QWidget* child);

    void setVisible(bool visible) override;

signals:
    void leftSoftkeyClicked();
    void rightSoftkeyClicked();
    void signalClearKeyPressed();

public slots:
    /// The left soft key: accepts.
    virtual void slotLSKClicked();
    /// The right soft key: rejects. The clear key rejects too.
    virtual void slotRSKClicked();
    /// Called before each showing with the width that inserted widgets have.
    virtual void slotResizeAllChild(int width);

protected:
    /// Sets the labels that a kind of dialog has unless its user chooses others.
    void setDefaultSoftkeyText(const QString& left, const QString& right);

    /// Puts a widget above the soft keys, where it stays while the text scrolls. Takes ownership.
    void addFooter(QWidget* footer);

    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    uqx::TitleBar* m_titleBar;
    uqx::Label* m_text;
    QVBoxLayout* m_body;
    uqx::ScrollPane* m_pane;
    USoftKey* m_softKeys;
    QPixmap m_backdrop;
    QString m_defaultLeft;
    QString m_defaultRight;
    int m_autoDismissTime = 0;
    QBasicTimer m_autoDismissTimer;
};
