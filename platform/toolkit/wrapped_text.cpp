#include "platform/toolkit/wrapped_text.h"

#include <QPainter>
#include <QtMath>

namespace uqx {

WrappedText::WrappedText(QString text, const QFont& font, int width, Qt::Alignment alignment)
    : m_layout(text.replace('\n', QChar::LineSeparator), font)
{
    if (text.isEmpty())
        return;

    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
    m_layout.beginLayout();
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, m_height));
        m_height += qCeil(line.height());
    }
    m_layout.endLayout();
}

int WrappedText::topOfLine(int line) const
{
    return line < lineCount() ? qRound(m_layout.lineAt(line).y()) : m_height;
}

void WrappedText::draw(QPainter& painter, QPoint topLeft, const QColor& colour) const
{
    painter.setPen(colour);
    m_layout.draw(&painter, topLeft);
}

} // namespace uqx
