/*
 * Shows one page at a time below a strip of tabs that the widget paints itself. Tab data and
 * stacked panes are added together, so one index serves both. Arrows, clicks and newly added tabs
 * all go through setCurrentIndex(), which also hands the focus to the visible page.
 */
#include "platform/toolkit/nav_tab_widget.h"

#include "platform/toolkit/scroll_pane.h"
#include "platform/toolkit/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QStyle>

using namespace uqx;

namespace {

constexpr int kStripHeight = 28;
constexpr int kUnderline = 3;

} // namespace

UNavTabWidget::UNavTabWidget(QWidget* parent, UStyle)
    : UWidget(parent), m_pages(new QStackedLayout(this))
{
    // Keeps the pages off the strip, so that painting and clicks there reach this widget.
    setContentsMargins(0, kStripHeight, 0, 0);
}

void UNavTabWidget::addTab(QWidget* page, const QPixmap& icon, const QString& label)
{
    auto* pane = new ScrollPane(this);
    pane->setWidget(page);
    m_pages->addWidget(pane);
    m_tabs.append({page, icon, label});
    // Selects the current tab again so that the first page gets the focus. The tab must already be
    // in m_tabs, since the index is checked against count().
    setCurrentIndex(currentIndex());
}

int UNavTabWidget::currentIndex() const
{
    return m_pages->currentIndex();
}

void UNavTabWidget::setCurrentIndex(int index)
{
    // This also stops the arrows at the ends: Left on tab 0 asks for -1 and changes nothing.
    if (index < 0 || index >= count())
        return;
    m_pages->setCurrentIndex(index);
    setFocusProxy(m_tabs[index].page);
    setFocus();
    update();
}

QRect UNavTabWidget::tabRect(int index) const
{
    // Multiplying before dividing keeps rounding errors from adding up: at a width of 240, seven
    // tabs start at 0, 34, 68, 102, 137 and so on, each 34 wide. There must be at least one tab.
    return {width() * index / count(), 0, width() / count(), kStripHeight};
}

void UNavTabWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left)
        setCurrentIndex(currentIndex() - 1);
    else if (event->key() == Qt::Key_Right)
        setCurrentIndex(currentIndex() + 1);
    else
        event->ignore();
}

void UNavTabWidget::mousePressEvent(QMouseEvent* event)
{
    for (int i = 0; i < count(); ++i) {
        if (tabRect(i).contains(event->position().toPoint()))
            setCurrentIndex(i);
    }
}

void UNavTabWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(0, 0, width(), kStripHeight, theme::kRule);
    painter.setFont(theme::font());
    painter.setPen(theme::kInk);
    for (int i = 0; i < count(); ++i) {
        const QRect tab = tabRect(i);
        const QRect face = tab.adjusted(0, 0, 0, -kUnderline);
        if (i == currentIndex()) {
            // The face then covers all but the lowest three pixels, which remain as the underline.
            painter.fillRect(tab, theme::kWarm);
            painter.fillRect(face, theme::kPaper);
        }
        if (m_tabs[i].icon.isNull())
            painter.drawText(face, Qt::AlignCenter, m_tabs[i].label);
        else
            style()->drawItemPixmap(&painter, face, Qt::AlignCenter, m_tabs[i].icon);
    }
}
