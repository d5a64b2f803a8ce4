#include "platform/toolkit/scroll_pane.h"

#include "platform/toolkit/global.h"
#include "platform/toolkit/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace uqx {
namespace {

constexpr int kScrollStep = 48;

class SlimScrollBar : public QScrollBar {
public:
    [[nodiscard]] QSize sizeHint() const override { return {kWidth, kMinThumb}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qreal whole = std::max(maximum() + pageStep(), 1);
        const qreal thumb = std::max<qreal>(height() * pageStep() / whole, kMinThumb);
        const qreal top = (height() - thumb) * value() / std::max(maximum(), 1);
        QPainter painter(this);
        painter.fillRect(rect(), theme::kRule);
        painter.fillRect(QRectF(0, top, width(), thumb), theme::kAccent);
    }

    void mousePressEvent(QMouseEvent* event) override { mouseMoveEvent(event); }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (event->buttons() & Qt::LeftButton)
            setValue(qRound(event->position().y() / height() * (maximum() + pageStep())) -
                     pageStep() / 2);
    }

private:
    static constexpr int kWidth = 5;
    static constexpr int kMinThumb = 16;
};

} // namespace

ScrollPane::ScrollPane(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBar(new SlimScrollBar);
    setFocusPolicy(Qt::NoFocus);

    QPalette paper;
    paper.setColor(QPalette::Window, theme::kPaper);
    setPalette(paper);
}

void ScrollPane::reveal(QWidget* widget)
{
    for (QWidget* above = widget; !above->isWindow(); above = above->parentWidget()) {
        if (auto* pane = qobject_cast<ScrollPane*>(above)) {
            const int top = widget->mapTo(pane->widget(), QPoint()).y();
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
    return {kWidth, widget() ? std::max(widget()->heightForWidth(kWidth), 0) : 0};
}

bool ScrollPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

void ScrollPane::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* bar = verticalScrollBar();
    if (event->key() == Qt::Key_Up)
        bar->setValue(bar->value() - kScrollStep);
    else if (event->key() == Qt::Key_Down)
        bar->setValue(bar->value() + kScrollStep);
    else
        event->ignore();
}

} // namespace uqx
