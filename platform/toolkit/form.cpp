#include "platform/toolkit/form.h"

#include "platform/toolkit/single_select_dialog.h"

UFormContainer::UFormContainer(QWidget* parent, UStyle) : RowList(parent) {}

UComboBox::UComboBox(QWidget* parent) : UListItem(parent)
{
    setLink(true);
}

void UComboBox::setTitle(const QString& title)
{
    m_title = title;
    updateText();
}

void UComboBox::insertItem(const QString& text)
{
    m_items.append(text);
    updateText();
}

void UComboBox::setCurrentItem(int index)
{
    if (index < 0 || index >= count())
        return;
    m_currentItem = index;
    updateText();
}

void UComboBox::updateText()
{
    setText(m_title + '\n' + currentText());
}

void UComboBox::activate()
{
    // No nested event loop here: the form may be replaced while the list is open.
    auto* chooser = new USingleSelectDlg(this);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setTitle(m_title);
    UListBox* list = chooser->getListBox();
    for (const QString& item : std::as_const(m_items))
        list->appendItem(item);
    list->checkItem(m_currentItem);

    connect(chooser, &QDialog::accepted, this, [this, list] {
        const int chosen = list->currentIndex();
        if (chosen < 0 || chosen == m_currentItem)
            return;
        setCurrentItem(chosen);
        emit activated(chosen);
    });
    chooser->show();
}

UCheckBox::UCheckBox(QWidget* parent) : UListItem(parent, Mark::Box) {}

void UCheckBox::setChecked(bool checked)
{
    if (checked == isChecked())
        return;
    setMarked(checked);
    emit toggled(checked);
}
