/*
 * Shows an icon beside a wrapped title and rolls a title of more than three lines upwards, line by
 * line. Text and icon both affect the wrapping, so a change of either restarts the roll and renews
 * the size. Painting starts a timer, whose event moves the first line and asks for the next
 * painting.
 */
#include "platform/toolkit/title_bar.h"

#include "platform/toolkit/global.h"
#include "platform/toolkit/theme.h"
#include "platform/toolkit/wrapped_text.h"

#include <QPainter>

#include <algorithm>

namespace uqx {
namespace {

using theme::kBarMargins;

constexpr int kWidth = UGlobal::getHomeR().width();
constexpr int kMaxLines = 3;
constexpr int kIconSize = 18;
constexpr int kRollMilliseconds = 1500;

} // namespace

TitleBar::TitleBar(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TitleBar::setText(const QString& text)
{
    m_text = text;
    contentChanged();
}

void TitleBar::setIcon(const QPixmap& icon)
{
    m_icon = icon;
    contentChanged();
}

void TitleBar::contentChanged()
{
    m_firstLine = 0;
    m_rollTimer.stop();
    updateGeometry();
    update();
}

int TitleBar::textLeft() const
{
    // With an icon the text starts at 8 + 18 + 8 = 34, otherwise at 8.
    return kBarMargins.left() + (m_icon.isNull() ? 0 : kIconSize + theme::kGap);
}

WrappedText TitleBar::wrappedText() const
{
    // Uses the fixed screen width, not the widget's own, so that the size hint and painting break
    // lines alike.
    return {m_text, theme::font(QFont::Bold), kWidth - textLeft() - kBarMargins.right()};
}

QSize TitleBar::sizeHint() const
{
    // For up to three lines this is the full text height, for more it is the top of the fourth. An
    // empty title still leaves room for the icon.
    const int content = std::max(wrappedText().topOfLine(kMaxLines), kIconSize);
    return {kWidth, kBarMargins.top() + content + kBarMargins.bottom()};
}

void TitleBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), theme::kAccent);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect content = rect() - kBarMargins;
    painter.drawPixmap(QRect(content.topLeft(), QSize(kIconSize, kIconSize)), m_icon);

    const WrappedText text = wrappedText();
    const int slack = content.height() - text.topOfLine(kMaxLines);
    painter.setClipRect(content);
    // Centres a short title and shifts a rolling one up by the lines already passed; the clip
    // hides lines outside the three.
    text.draw(painter, {textLeft(), content.top() + slack / 2 - text.topOfLine(m_firstLine)},
              Qt::white);
    if (text.lineCount() > kMaxLines && !m_rollTimer.isActive())
        m_rollTimer.start(kRollMilliseconds, this);
}

void TitleBar::timerEvent(QTimerEvent*)
{
    // Painting starts the timer again, so a hidden bar comes to rest.
    m_rollTimer.stop();
    // Five lines start at 0, 1, 2 and then 0 again, because 2 + 3 reaches the end.
    m_firstLine = m_firstLine + kMaxLines < wrappedText().lineCount() ? m_firstLine + 1 : 0;
    update();
}

} // namespace uqx
