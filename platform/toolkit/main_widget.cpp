/*
 * Stacks title bar, scroll pane and soft-key bar into a window of fixed screen size. Keys go to
 * the focused content first; those it ignores travel up to the window, where the keypad variant
 * turns them into clear-key signals or soft-key clicks.
 */
#include "platform/toolkit/main_widget.h"

#include "platform/toolkit/global.h"
#include "platform/toolkit/layouts.h"
#include "platform/toolkit/scroll_pane.h"
#include "platform/toolkit/soft_key.h"
#include "platform/toolkit/title_bar.h"

#include <QKeyEvent>

#include <utility>

UWidget::UWidget(QWidget* parent, const char* name, unsigned int flags)
    : QWidget(parent, Qt::WindowFlags::fromInt(flags))
{
    setObjectName(name);
}

UMainWidget::UMainWidget(QWidget* parent, const char* name, unsigned int flags)
    : UWidget(parent, name, flags), m_titleBar(new uqx::TitleBar(this)),
      m_pane(new uqx::ScrollPane(this))
{
    setFixedSize(UGlobal::getHomeR().size());
    QVBoxLayout* screen = uqx::makeColumn(this);
    screen->addWidget(m_titleBar);
    // The stretch gives the pane all the height that the bars leave.
    screen->addWidget(m_pane, 1);
}

void UMainWidget::setTitle(const QString& title)
{
    m_titleBar->setText(title);
}

QString UMainWidget::title() const
{
    return m_titleBar->text();
}

void UMainWidget::setContentWidget(QWidget* content)
{
    m_pane->setWidget(content);
    content->setFocus();
}

void UMainWidget::setSoftKey(USoftKey* bar)
{
    // Deleting the old bar also takes it out of the layout. On the first call there is none, and
    // deleting null does nothing.
    delete std::exchange(m_softKey, bar);
    layout()->addWidget(bar);
}

void UMainWidget::setFullScreenMode(bool on, int)
{
    m_titleBar->setHidden(on);
    m_pane->setHidden(on);
    if (m_softKey)
        m_softKey->setHidden(on);
}

void UKbMainWidget::keyPressEvent(QKeyEvent* event)
{
    // Returning without ignore() leaves the event accepted, so a held key acts once and its
    // repeats go no further.
    if (event->isAutoRepeat())
        return;
    if (event->key() == Qt::Key_Escape)
        emit clearKeyClicked();
    else if (!softKey() || !softKey()->handleKey(event->key()))
        event->ignore();
}
