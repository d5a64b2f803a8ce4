/*
 * Puts a list box into a pop-up and makes sure that a choice is checked before it appears. Showing
 * first checks an item, then lets the base class show the dialog, then scrolls. The left soft key
 * accepts according to the item under the cursor.
 */
#include "platform/toolkit/single_select_dialog.h"

#include "platform/toolkit/scroll_pane.h"

USingleSelectDlg::USingleSelectDlg(QWidget* parent, const char* name, bool modal,
                                   unsigned int flags)
    : UPopup(parent, name, modal, flags), m_list(new UListBox("%R%M", this))
{
    setDefaultSoftkeyText(tr("TXT_RID_SOFTKEY_SELECT", "Select"),
                          tr("TXT_RID_SOFTKEY_CANCEL", "Cancel"));
    insertChild(m_list);
}

void USingleSelectDlg::setVisible(bool visible)
{
    // Stops at the first success: with item 0 disabled and item 1 enabled, item 1 is checked. If
    // all are disabled, none is.
    for (int i = 0; visible && i < m_list->count() && !m_list->checkedItem(); ++i) {
        if (m_list->item(i)->isEnabled())
            m_list->checkItem(i);
    }
    UPopup::setVisible(visible);

    // Where there is a text, the user starts by reading that.
    if (visible && instructText().isEmpty() && m_list->currentItem())
        uqx::ScrollPane::reveal(m_list->currentItem());
}

void USingleSelectDlg::slotLSKClicked()
{
    const UListBoxItem* current = m_list->currentItem();
    // An empty list has no current item and is accepted too, so acceptance does not prove that an
    // item exists.
    if (!current || current->isEnabled())
        accept();
}
