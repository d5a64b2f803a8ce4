#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QString>
#include <QTextLayout>

class QPainter;

namespace uqx {

/// Plain text broken into lines of a given width. Unlike QLabel it also breaks a word that is too
/// long for a line, such as a path or a URL.
class WrappedText {
public:
    WrappedText(const QString& text, const QFont& font, int width,
                Qt::Alignment alignment = Qt::AlignLeft);

    /// 0 for an empty text.
    [[nodiscard]] int height() const { return m_height; }
    [[nodiscard]] int lineCount() const { return m_layout.lineCount(); }
    /// The distance from the top to the given line; `height()` beyond the last.
    [[nodiscard]] int topOfLine(int line) const;

    void draw(QPainter& painter, QPoint topLeft, const QColor& colour) const;

private:
    QTextLayout m_layout;
    int m_height = 0;
};

} // namespace uqx
