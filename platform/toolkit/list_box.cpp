/*
 * Builds the rows of a pop-up's list and, in radio mode, keeps the check mark with the cursor.
 * Clicks are reported through a signal, while Return is passed up for the surrounding pop-up to
 * answer.
 */
#include "platform/toolkit/list_box.h"

#include <QKeyEvent>

UListBox::UListBox(const QString& format, QWidget* parent, UStyle)
    : RowList(parent),
      m_mark(format.contains("%R") ? UListItem::Mark::Radio : UListItem::Mark::None)
{}

UListBoxItem* UListBox::appendItem(const QString& text)
{
    auto* item = new UListBoxItem(this, m_mark);
    item->setText(text);
    appendRow(item);
    return item;
}

UListBoxItem* UListBox::item(int index) const
{
    // The cast relies on the rows being UListBoxItems, as appendItem() makes them.
    return static_cast<UListBoxItem*>(row(index));
}

UListBoxItem* UListBox::checkedItem() const
{
    for (int i = 0; i < count(); ++i) {
        if (item(i)->isChecked())
            return item(i);
    }
    return nullptr;
}

void UListBox::checkItem(int index)
{
    // An index that matches no row clears all the marks.
    for (int i = 0; i < count(); ++i)
        item(i)->setMarked(i == index);
    setCurrentIndex(index);
}

void UListBox::cursorMoved()
{
    // A disabled item can hold the cursor, but the check stays where it was.
    if (m_mark == UListItem::Mark::Radio && currentItem()->isEnabled())
        checkItem(currentIndex());
}

void UListBox::activateCurrent()
{
    emit pressed(currentItem());
}

void UListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        event->ignore();
    else
        RowList::keyPressEvent(event);
}
