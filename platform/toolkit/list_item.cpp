/*
 * Lays out and paints one row: an optional mark, a heading and a value below it. Measuring and
 * painting both build the same Layout from the current text and width, so the height given to the
 * parent's layout fits what is drawn. Setters that can change the height also announce new
 * geometry; the others just repaint.
 */
#include "platform/toolkit/list_item.h"

#include "platform/toolkit/theme.h"
#include "platform/toolkit/wrapped_text.h"

#include <QPainter>

#include <algorithm>

using namespace uqx;
using theme::kBarMargins;

namespace {

constexpr int kMarkSize = 14;
constexpr int kCursorEdge = 3;

void drawMark(QPainter& painter, UListItem::Mark mark, bool checked, const QRectF& box,
              const QColor& colour)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.5));
    if (mark == UListItem::Mark::Radio) {
        painter.drawEllipse(box);
        // Set after the ring is drawn, so that the ring stays hollow and only the dot of a checked
        // item is filled.
        painter.setBrush(colour);
        if (checked)
            painter.drawEllipse(box.center(), 3, 3);
    } else if (mark == UListItem::Mark::Box) {
        // A default QBrush paints nothing, which leaves an unchecked box empty.
        painter.setBrush(checked ? QBrush(colour) : QBrush());
        painter.drawRoundedRect(box, 2, 2);
        painter.setPen(QPen(Qt::white, 2));
        if (checked)
            painter.drawPolyline(QPolygonF({{3, 7}, {6, 10}, {11, 4}}).translated(box.topLeft()));
    }
}

QFont valueFont(bool link)
{
    QFont font = theme::font();
    font.setUnderline(link);
    return font;
}

} // namespace

// Splits the text at its first line break: "Title\nA\nB" gives the heading "Title" and the value
// "A\nB". A text without a break is all heading, in the normal font instead of the small bold one.
struct UListItem::Layout {
    Layout(const UListItem& item, int width)
        : left(kBarMargins.left() + (item.m_mark == Mark::None ? 0 : kMarkSize + theme::kGap)),
          heading(item.m_text.section('\n', 0, 0),
                  item.m_text.contains('\n') ? theme::font(QFont::Bold, 12) : theme::font(),
                  width - left - kBarMargins.right()),
          value(item.m_text.section('\n', 1), valueFont(item.m_link),
                width - left - kBarMargins.right())
    {}

    // Must stay ahead of the two texts: members are initialised in order of declaration, and both
    // widths are computed from it.
    int left;
    WrappedText heading;
    WrappedText value;
};

UListItem::UListItem(QWidget* parent, Mark mark) : QWidget(parent), m_mark(mark) {}

void UListItem::setText(const QString& text)
{
    m_text = text;
    updateGeometry();
    update();
}

void UListItem::setCurrent(bool current)
{
    m_current = current;
    update();
}

void UListItem::setMarked(bool checked)
{
    m_checked = checked;
    update();
}

void UListItem::setLink(bool link)
{
    m_link = link;
    update();
}

int UListItem::heightForWidth(int width) const
{
    const Layout layout(*this, width);
    // A row is never lower than a mark, even when its text is empty.
    const int content = std::max(layout.heading.height() + layout.value.height(), kMarkSize);
    return kBarMargins.top() + content + kBarMargins.bottom();
}

void UListItem::paintEvent(QPaintEvent*)
{
    const QColor ink = isEnabled() ? theme::kInk : theme::kFaintInk;
    const QColor accent = isEnabled() ? theme::kAccent : theme::kFaintInk;

    QPainter painter(this);
    if (m_current) {
        painter.fillRect(rect(), isEnabled() ? theme::kCursor : theme::kRule.lighter(105));
        painter.fillRect(0, 0, kCursorEdge, height(), accent);
    }
    // Comes after the cursor's background, which would otherwise cover the line.
    painter.fillRect(0, height() - 1, width(), 1, theme::kRule);

    const Layout layout(*this, width());
    const QPoint origin(layout.left, kBarMargins.top());
    layout.heading.draw(painter, origin, ink);
    // The value starts where the heading ends, however many lines the heading wraps to.
    layout.value.draw(painter, origin + QPoint(0, layout.heading.height()), accent);
    drawMark(painter, m_mark, m_checked,
             QRectF(kBarMargins.left(), kBarMargins.top() + 1, kMarkSize, kMarkSize), accent);
}
