/*
 * Keeps a column of rows and a cursor that is -1 exactly while the list is empty. The list of rows
 * and the layout have the same order, with a stretch after the last row. Keys and mouse presses
 * move the cursor through `setCurrentIndex` and then call `cursorMoved`, which a move by the
 * program does not.
 */
#include "platform/toolkit/row_list.h"

#include "platform/toolkit/layouts.h"
#include "platform/toolkit/scroll_pane.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <utility>

namespace uqx {

RowList::RowList(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    makeColumn(this)->addStretch();
}

int RowList::index(const UListItem* row) const
{
    return static_cast<int>(m_rows.indexOf(row));
}

void RowList::setCurrentIndex(int index)
{
    UListItem* next = row(index);
    // An index out of range leaves the cursor where it is.
    if (!next)
        return;
    if (UListItem* previous = row(m_current))
        previous->setCurrent(false);
    m_current = index;
    next->setCurrent(true);
}

void RowList::clear()
{
    // The cursor and the list are emptied before the first row dies, so code that runs during the
    // deletion finds no dangling row.
    m_current = -1;
    qDeleteAll(std::exchange(m_rows, {}));
}

void RowList::appendRow(UListItem* row)
{
    // The count before appending is the layout position of the stretch, so the new row goes in
    // just above it.
    static_cast<QVBoxLayout*>(layout())->insertWidget(count(), row);
    row->show();
    m_rows.append(row);
    if (m_current < 0)
        setCurrentIndex(0);
}

void RowList::activateCurrent()
{
    row(m_current)->activate();
}

bool RowList::moveCursor(int step)
{
    // Also covers the empty list: from -1, a step down asks for row 0, which is null.
    if (!row(m_current + step))
        return false;

    // What lies between the view and the next row is scrolled through first, so none is skipped.
    const QRect current = row(m_current)->geometry();
    const QRect inView = visibleRegion().boundingRect();
    // False makes the key event ignored, so it passes to the parent, where a scroll pane can move
    // the view. With the view ending at 99 and the current row at 139, Down scrolls first.
    if (inView.isEmpty() ||
        (step > 0 ? current.bottom() > inView.bottom() : current.top() < inView.top()))
        return false;

    setCurrentIndex(m_current + step);
    ScrollPane::reveal(row(m_current));
    cursorMoved();
    return true;
}

void RowList::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        event->setAccepted(moveCursor(-1));
        break;
    case Qt::Key_Down:
        event->setAccepted(moveCursor(+1));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held key activates once. The event stays accepted even when nothing happens, so Return
        // does not reach the dialog as its left soft key.
        if (!event->isAutoRepeat() && row(m_current) && row(m_current)->isEnabled())
            activateCurrent();
        break;
    default:
        event->ignore();
    }
}

void RowList::mousePressEvent(QMouseEvent* event)
{
    const auto* clicked = qobject_cast<UListItem*>(childAt(event->position().toPoint()));
    if (!clicked || !clicked->isEnabled())
        return;
    setCurrentIndex(index(clicked));
    cursorMoved();
    activateCurrent();
}

} // namespace uqx
