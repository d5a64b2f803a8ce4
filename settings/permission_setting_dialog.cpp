/*
 * Offers the entries of kLevelChoices as a single-choice list, in the same order, so an item's
 * index is also its index in that table. The constructor disables what the mask rules out and
 * checks the current choice, and getCurPerm() turns the checked item back into the level to store.
 * Return and the left soft key both pass through slotLSKClicked().
 */
#include "settings/permission_setting_dialog.h"

#include "security/permission.h"
#include "settings/level_choices.h"
#include "settings/return_key.h"

using namespace plix;

J2ME_PLIX_PermissionSettingDialog::J2ME_PLIX_PermissionSettingDialog(QWidget* parent, Type,
                                                                     char mask, char current)
    : USingleSelectDlg(parent)
{
    setTitle(tr("TXT_RID_HEADER_PERMISSIONS", "Permissions"));
    setSoftkeyText(tr("TXT_RID_SOFTKEY_SELECT", "Select"), tr("TXT_RID_SOFTKEY_CANCEL", "Cancel"));

    UListBox* list = getListBox();
    // One shared bit is enough to enable an item: a mask of SESSION alone enables "Ask Once Per
    // Application", and the added USER_DENIED enables "Access Denied".
    const int allowed = static_cast<unsigned char>(mask) | J2ME_SEC_Permission::USER_DENIED;
    for (const LevelChoice& choice : kLevelChoices)
        list->appendItem(tr(choice.listId, choice.english))
            ->setEnabled((allowed & choice.levels) != 0);
    list->checkItem(getSelection(current));

    list->installEventFilter(this);
    connect(this, &UPopup::signalClearKeyPressed, this, &UPopup::slotRSKClicked);
}

int J2ME_PLIX_PermissionSettingDialog::getSelection(char current) const
{
    return choiceOf(current).value_or(0);
}

bool J2ME_PLIX_PermissionSettingDialog::getCurPerm(char* level) const
{
    const int checked = getListBox()->index(getListBox()->checkedItem());
    if (checked < 0)
        return false;
    *level = static_cast<char>(kLevelChoices[checked].stored);
    return true;
}

bool J2ME_PLIX_PermissionSettingDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (!isFreshReturn(*event))
        return USingleSelectDlg::eventFilter(watched, event);
    slotLSKClicked();
    return true;
}

void J2ME_PLIX_PermissionSettingDialog::slotLSKClicked()
{
    if (getListBox()->currentItem())
        USingleSelectDlg::slotLSKClicked();
}
