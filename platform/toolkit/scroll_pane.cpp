/*
 * Scrolls a widget vertically while Qt's own scroll bars stay hidden. The hidden vertical bar
 * still holds range and position; keys, `reveal` and the slim indicator all set its value, and its
 * signals repaint the indicator. The size hint follows the height that the content needs at the
 * fixed screen width.
 */
#include "platform/toolkit/scroll_pane.h"

#include "platform/toolkit/global.h"
#include "platform/toolkit/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace uqx {
namespace {

constexpr int kScrollStep = 48;
constexpr int kIndicatorWidth = 5;

/// Shows and moves a hidden scroll bar. It lies over the margin of the content and takes no room
/// from it, so a text has the same lines whether it scrolls or not.
class ScrollIndicator : public QWidget {
public:
    explicit ScrollIndicator(QScrollArea* pane) : QWidget(pane), m_bar(pane->verticalScrollBar())
    {
        hide();
        connect(m_bar, &QScrollBar::valueChanged, this, [this] { update(); });
        connect(m_bar, &QScrollBar::rangeChanged, this, [this] {
            // Painting divides by the maximum, so the indicator must be hidden while that is 0.
            setVisible(m_bar->maximum() > 0);
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // With a height and page step of 200 and a maximum of 600, the content is 800 high and the
        // thumb 50. At value 300 its top is (200 - 50) * 300 / 600 = 75. The minimum keeps the
        // thumb visible beside very long content.
        const qreal thumb = std::max(height() * m_bar->pageStep() / contentHeight(), kMinThumb);
        const qreal top = (height() - thumb) * m_bar->value() / m_bar->maximum();
        QPainter painter(this);
        painter.fillRect(rect(), theme::kRule);
        painter.fillRect(QRectF(0, top, width(), thumb), theme::kAccent);
    }

    void mousePressEvent(QMouseEvent* event) override { mouseMoveEvent(event); }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Centres the view on the point touched: in the same example, y = 100 means 400 in the
        // content, less half a page gives 300. The bar itself limits values beyond its ends.
        const int middle = qRound(event->position().y() / height() * contentHeight());
        m_bar->setValue(middle - m_bar->pageStep() / 2);
    }

private:
    static constexpr qreal kMinThumb = 16;

    [[nodiscard]] qreal contentHeight() const { return m_bar->maximum() + m_bar->pageStep(); }

    QScrollBar* m_bar;
};

} // namespace

ScrollPane::ScrollPane(QWidget* parent)
    : QScrollArea(parent), m_indicator(new ScrollIndicator(this))
{
    setFrameShape(NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);

    QPalette paper;
    paper.setColor(QPalette::Window, theme::kPaper);
    setPalette(paper);
}

void ScrollPane::reveal(QWidget* widget)
{
    // Only the innermost pane around the widget is scrolled.
    for (QWidget* above = widget; !above->isWindow(); above = above->parentWidget()) {
        if (auto* pane = qobject_cast<ScrollPane*>(above)) {
            const int top = widget->mapTo(pane->widget(), QPoint()).y();
            // The smallest scroll value that shows the widget's bottom edge. For a top of 300, a
            // height of 40 and a view of 200 it is 140, so any value from 140 to 300 will do and a
            // bar at 0 moves only to 140.
            const int bottomInView = top + widget->height() - pane->viewport()->height();
            // A widget that is higher than the pane has the two bounds the other way round.
            const auto [least, most] = std::minmax(top, bottomInView);
            QScrollBar* bar = pane->verticalScrollBar();
            bar->setValue(std::clamp(bar->value(), least, most));
            return;
        }
    }
}

QSize ScrollPane::sizeHint() const
{
    constexpr int kWidth = UGlobal::getHomeR().width();
    // `heightForWidth` gives -1 for a widget whose height does not depend on its width; that
    // counts as 0 here.
    return {kWidth, widget() ? std::max(widget()->heightForWidth(kWidth), 0) : 0};
}

bool ScrollPane::eventFilter(QObject* watched, QEvent* event)
{
    // When the content's layout changes, the layout around the pane must ask for the size hint
    // again. The base class still needs the event to resize the content.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

void ScrollPane::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // No layout manages the indicator, so it is placed by hand at each resize.
    m_indicator->setGeometry(width() - kIndicatorWidth, 0, kIndicatorWidth, height());
}

void ScrollPane::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* bar = verticalScrollBar();
    // An arrow key is used up even at the end of the range, where the bar no longer moves. Other
    // keys go on to the parent.
    if (event->key() == Qt::Key_Up)
        bar->setValue(bar->value() - kScrollStep);
    else if (event->key() == Qt::Key_Down)
        bar->setValue(bar->value() + kScrollStep);
    else
        event->ignore();
}

} // namespace uqx
