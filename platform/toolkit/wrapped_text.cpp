#include "platform/toolkit/wrapped_text.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <QtMath>

namespace uqx {
namespace {

constexpr qsizetype kLongestWord = 250;
constexpr QChar kZeroWidthSpace(0x200b);

/// For every line, QTextLayout measures all that is left of the current word, so one endless word
/// in a descriptor would freeze the phone. This gives such a word places to break.
QString withBoundedWords(const QString& text)
{
    QString bounded;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype wordLength = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++wordLength) {
        breaks.setPosition(i);
        if (breaks.isAtBoundary()) {
            wordLength = 0;
        } else if (wordLength >= kLongestWord && !text[i].isLowSurrogate()) {
            bounded += kZeroWidthSpace;
            wordLength = 0;
        }
        bounded += text[i];
    }
    return bounded;
}

} // namespace

WrappedText::WrappedText(const QString& text, const QFont& font, int width, Qt::Alignment alignment)
    : m_layout(withBoundedWords(text).replace('\n', QChar::LineSeparator), font)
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
