/*
 * Paints two labels in a bar and turns mouse presses and function keys into clicks. Both inputs
 * end in `click`, which ignores an unlabelled key and otherwise emits a signal or opens the menu.
 * Size hint and painting wrap the labels through the same helper, so the height asked for fits
 * what is drawn.
 */
#include "platform/toolkit/soft_key.h"

#include "platform/toolkit/global.h"
#include "platform/toolkit/options_menu.h"
#include "platform/toolkit/theme.h"
#include "platform/toolkit/wrapped_text.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

using namespace uqx;

namespace {

constexpr QRect kArea = UGlobal::getCstR();
constexpr int kKeyWidth = kArea.width() / 2;

WrappedText wrappedLabel(const USoftKey& bar, USoftKey::Side side)
{
    // Leaves a full gap at the outer edge and half a gap at the middle, 8 + 4 = 12 pixels per key.
    return {bar.text(side), theme::font(QFont::Bold), kKeyWidth - theme::kGap * 3 / 2,
            side == USoftKey::Left ? Qt::AlignLeft : Qt::AlignRight};
}

} // namespace

USoftKey::USoftKey(const char* type, QWidget* parent) : QWidget(parent)
{
    setObjectName(type);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void USoftKey::setText(Side side, const QString& text)
{
    m_texts[side] = text;
    // A longer label may wrap to more lines, and the fixed vertical policy makes the size hint
    // decide the height.
    updateGeometry();
    update();
}

void USoftKey::setOptionsMenu(UOptionsMenu* menu)
{
    m_menu = menu;
}

void USoftKey::click(Side side)
{
    if (m_texts[side].isEmpty())
        return;
    if (side == Right)
        emit rightClicked();
    else if (m_menu)
        m_menu->popup();
    else
        emit leftClicked();
}

bool USoftKey::handleKey(int key)
{
    if (key != Qt::Key_F1 && key != Qt::Key_F2)
        return false;
    // The key counts as handled even if its label is empty and the click does nothing.
    click(key == Qt::Key_F1 ? Left : Right);
    return true;
}

QSize USoftKey::sizeHint() const
{
    const int labels =
        std::max(wrappedLabel(*this, Left).height(), wrappedLabel(*this, Right).height());
    return {kArea.width(), std::max(kArea.height(), labels + theme::kGap)};
}

void USoftKey::mousePressEvent(QMouseEvent* event)
{
    click(event->position().x() < kKeyWidth ? Left : Right);
}

void USoftKey::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), theme::kDark);
    for (const Side side : {Left, Right}) {
        const WrappedText label = wrappedLabel(*this, side);
        // The left label starts at 8, the right one 4 pixels past the middle, matching the width
        // in `wrappedLabel`.
        const int left = side == Left ? theme::kGap : kKeyWidth + theme::kGap / 2;
        label.draw(painter, {left, (height() - label.height()) / 2}, Qt::white);
    }
}
