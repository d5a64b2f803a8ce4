/*
 * Shows a dialog at the foot of a screen-sized window, over a still picture of what was behind it.
 * Title, scrolling body and soft keys are stacked below a stretch that takes the spare height.
 * Each showing renews the backdrop, the layout and the dismissal timer. Soft keys and Return lead
 * through signals to slots that accept or reject, while Escape and the timer reject directly.
 */
#include "platform/toolkit/popup.h"

#include "platform/toolkit/global.h"
#include "platform/toolkit/label.h"
#include "platform/toolkit/layouts.h"
#include "platform/toolkit/scroll_pane.h"
#include "platform/toolkit/soft_key.h"
#include "platform/toolkit/theme.h"
#include "platform/toolkit/title_bar.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>

using namespace uqx;

namespace {

/// What a pop-up is seen against: its parent's window, dimmed, or else the wallpaper.
QPixmap backdropFor(QWidget* parent)
{
    constexpr QRect kScreen = UGlobal::getHomeR();
    constexpr qreal kDimming = 0.75;
    QLinearGradient wallpaper(kScreen.topLeft(), kScreen.bottomLeft());
    wallpaper.setColorAt(0, theme::kDark.lighter(170));
    wallpaper.setColorAt(1, theme::kDark.darker());

    QPixmap backdrop(kScreen.size());
    QPainter painter(&backdrop);
    painter.fillRect(kScreen, wallpaper);
    if (parent && parent->isVisible()) {
        // An opacity of 0.25 lets a quarter of the window show through and keeps three quarters of
        // the wallpaper.
        painter.setOpacity(1 - kDimming);
        painter.drawPixmap(0, 0, parent->window()->grab());
    }
    painter.end();
    return backdrop;
}

} // namespace

UPopup::UPopup(QWidget* parent, const char* name, bool modal, unsigned int flags)
    : QDialog(parent, Qt::WindowFlags::fromInt(flags)), m_titleBar(new TitleBar(this)),
      m_text(new Label), m_body(makeColumn(new QWidget)), m_pane(new ScrollPane(this)),
      m_softKeys(new USoftKey(USoftKey::kTwoKeys, this))
{
    setObjectName(name);
    setModal(modal);
    // Closing a pop-up must not end the application, even if it was the last window open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(UGlobal::getHomeR().size());

    m_body->addWidget(m_text);
    m_pane->setWidget(m_body->parentWidget());
    // With Maximum the pane gets no taller than its content, but it may shrink and scroll when the
    // screen is too small.
    m_pane->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_pane->setFocus();

    QVBoxLayout* screen = makeColumn(this);
    screen->addStretch();
    screen->addWidget(m_titleBar);
    screen->addWidget(m_pane);
    screen->addWidget(m_softKeys);

    // Clicks pass through the pop-up's own signals, so that others can listen too. The slots are
    // connected here, before any outside listener, and therefore run first; an overriding slot is
    // the one that is called.
    connect(m_softKeys, &USoftKey::leftClicked, this, &UPopup::leftSoftkeyClicked);
    connect(m_softKeys, &USoftKey::rightClicked, this, &UPopup::rightSoftkeyClicked);
    connect(this, &UPopup::leftSoftkeyClicked, this, &UPopup::slotLSKClicked);
    connect(this, &UPopup::rightSoftkeyClicked, this, &UPopup::slotRSKClicked);
}

void UPopup::setTitle(const QString& title)
{
    m_titleBar->setText(title);
}

QString UPopup::title() const
{
    return m_titleBar->text();
}

void UPopup::setTitleIcon(const QPixmap& icon)
{
    m_titleBar->setIcon(icon);
}

QPixmap UPopup::titleIcon() const
{
    return m_titleBar->icon();
}

void UPopup::setInstructText(const QString& text)
{
    m_text->setText(text);
}

QString UPopup::instructText() const
{
    return m_text->text();
}

// Only two empty texts bring the defaults back. With one empty text, as in "Close" and "", that
// key really goes without a label.
void UPopup::setSoftkeyText(const QString& left, const QString& right)
{
    const bool useDefaults = left.isEmpty() && right.isEmpty();
    setLeftSoftkeyText(useDefaults ? m_defaultLeft : left);
    setRightSoftkeyText(useDefaults ? m_defaultRight : right);
}

void UPopup::setDefaultSoftkeyText(const QString& left, const QString& right)
{
    // Must be compared before the defaults are overwritten. Labels "Yes" and "No" that came from
    // the defaults follow a change to "OK", whereas "Delete" and "Cancel" set by a caller stay.
    const bool hadDefaults =
        leftSoftkeyText() == m_defaultLeft && rightSoftkeyText() == m_defaultRight;
    m_defaultLeft = left;
    m_defaultRight = right;
    if (hadDefaults)
        setSoftkeyText(left, right);
}

void UPopup::setLeftSoftkeyText(const QString& text)
{
    m_softKeys->setText(USoftKey::Left, text);
}

void UPopup::setRightSoftkeyText(const QString& text)
{
    m_softKeys->setText(USoftKey::Right, text);
}

QString UPopup::leftSoftkeyText() const
{
    return m_softKeys->text(USoftKey::Left);
}

QString UPopup::rightSoftkeyText() const
{
    return m_softKeys->text(USoftKey::Right);
}

// Read when the pop-up is next shown, so a running timer is not affected. Zero or less means no
// dismissal.
void UPopup::setAutoDismissTime(int milliseconds)
{
    m_autoDismissTime = milliseconds;
}

// Children stand below the instruction text in the order they were added, and the latest one gets
// the keys first.
void UPopup::insertChild(QWidget* child)
{
    m_body->addWidget(child);
    child->setFocus();
}

// The footer lies outside the scroll pane and so stays in view. Further footers go below the
// earlier ones, just above the soft keys.
void UPopup::addFooter(QWidget* footer)
{
    auto* screen = static_cast<QVBoxLayout*>(layout());
    screen->insertWidget(screen->indexOf(m_softKeys), footer);
}

// QDialog shows and hides itself through this method, so the timer stops however the pop-up is
// closed.
void UPopup::setVisible(bool visible)
{
    m_autoDismissTimer.stop();
    if (visible) {
        m_backdrop = backdropFor(parentWidget());
        slotResizeAllChild(width());
        // Drops the cached sizes of the body, so that the pane's new size hint reflects texts and
        // rows changed since the last showing.
        m_body->invalidate();
        m_pane->updateGeometry();
        m_pane->verticalScrollBar()->setValue(0);
        if (m_autoDismissTime > 0)
            m_autoDismissTimer.start(m_autoDismissTime, this);
    }
    // Comes last, so that the backdrop and sizes are ready for the first paint.
    QDialog::setVisible(visible);
}

void UPopup::slotLSKClicked()
{
    accept();
}

void UPopup::slotRSKClicked()
{
    reject();
}

void UPopup::slotResizeAllChild(int) {}

// Does not call QDialog's handler, whose own treatment of Return and Escape would interfere. Keys
// without a meaning here stay accepted and do not reach the parent.
void UPopup::keyPressEvent(QKeyEvent* event)
{
    // A key that is still held down from the previous dialog must not answer this one.
    if (event->isAutoRepeat() || m_softKeys->handleKey(event->key()))
        return;

    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_softKeys->click(USoftKey::Left);
    } else if (event->key() == Qt::Key_Escape) {
        emit signalClearKeyPressed();
        // A listener may have closed the pop-up already, and a second reject() would report the
        // result twice.
        if (isVisible())
            reject();
    }
}

void UPopup::paintEvent(QPaintEvent*)
{
    QPainter(this).drawPixmap(0, 0, m_backdrop);
}

void UPopup::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_autoDismissTimer.timerId())
        return QDialog::timerEvent(event);
    // A basic timer repeats until it is stopped. Running out of time counts as a rejection, like
    // the right soft key.
    m_autoDismissTimer.stop();
    reject();
}
