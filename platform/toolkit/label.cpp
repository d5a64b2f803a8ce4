/*
 * Measures and paints a paragraph through one helper, so that the height reported to the layout
 * matches the lines drawn at the same width.
 */
#include "platform/toolkit/label.h"

#include "platform/toolkit/theme.h"
#include "platform/toolkit/wrapped_text.h"

#include <QPainter>

namespace uqx {
namespace {

using theme::kTextMargins;

WrappedText wrapped(const QString& text, int width)
{
    return {text, theme::font(), width - kTextMargins.left() - kTextMargins.right()};
}

} // namespace

void Label::setText(const QString& text)
{
    m_text = text;
    // A new text may need another height, so the layout has to ask heightForWidth() again.
    updateGeometry();
    update();
}

int Label::heightForWidth(int width) const
{
    // Without this, the margins alone would still take up room.
    if (m_text.isEmpty())
        return 0;
    return kTextMargins.top() + wrapped(m_text, width).height() + kTextMargins.bottom();
}

void Label::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    wrapped(m_text, width()).draw(painter, {kTextMargins.left(), kTextMargins.top()}, theme::kInk);
}

} // namespace uqx
