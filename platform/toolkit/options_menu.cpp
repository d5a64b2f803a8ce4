/*
 * Runs a list of actions from a pop-up list. Row n of the list belongs to entry n of m_actions, so
 * both are filled and cleared together.
 */
#include "platform/toolkit/options_menu.h"

#include "platform/toolkit/list_box.h"

UOptionsMenu::UOptionsMenu(QWidget* parent, UStyle style)
    : UPopup(parent, nullptr, true), m_list(new UListBox("%M", this, style))
{
    setTitle(tr("TXT_RID_SOFTKEY_OPTIONS", "Options"));
    setDefaultSoftkeyText(tr("TXT_RID_SOFTKEY_SELECT", "Select"),
                          tr("TXT_RID_SOFTKEY_BACK", "Back"));
    insertChild(m_list);
    // A click on a row thus takes the same path as the left soft key.
    connect(m_list, &UListBox::pressed, this, &UOptionsMenu::slotLSKClicked);
}

void UOptionsMenu::insertItem(const QString& text, std::function<void()> action)
{
    m_list->appendItem(text);
    m_actions.append(std::move(action));
}

void UOptionsMenu::clear()
{
    m_list->clear();
    m_actions.clear();
}

void UOptionsMenu::popup()
{
    // Comes first, so that a listener can refill the menu before the cursor is set and the size
    // worked out.
    emit aboutToShow();
    m_list->setCurrentIndex(0);
    show();
}

void UOptionsMenu::slotLSKClicked()
{
    // A copy, because the action may refill the menu.
    const std::function<void()> action = m_actions.value(m_list->currentIndex());
    accept();
    // value() gives an empty function for an index without an action, and calling one would throw.
    if (action)
        action();
}
