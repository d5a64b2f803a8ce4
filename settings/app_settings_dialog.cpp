/*
 * Runs the settings form of one suite. show() loads the suite's registry before it builds the
 * form, because the combo box and the check box take their starting values from it. The first edit
 * swaps the right soft key from slotCancel() to slotSave(), which copies the widgets back into the
 * registry and writes it. The "None" item is inserted first, and saving relies on that position.
 */
#include "settings/app_settings_dialog.h"

#include "package/byte_text.h"
#include "platform/napi/network_profiles.h"
#include "platform/setup/setup_utility.h"
#include "platform/toolkit/form.h"
#include "platform/toolkit/options_menu.h"
#include "platform/toolkit/soft_key.h"
#include "settings/failed_save.h"
#include "storage/registry.h"
#include "storage/suite_index.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>

namespace {

using Self = J2ME_PLIX_AppSettingsDialog;

constexpr int kProtectionSwitch = 159;
constexpr int kNoProfileItem = 0;
constexpr int kRegistryWritten = 1;

bool operatorAllowsProtection()
{
    // Starts at 0, so the option stays hidden unless the call sets exactly 1.
    int value = 0;
    getFlexBit(kProtectionSwitch, &value);
    return value == 1;
}

QStringList networkProfiles()
{
    int count = 0;
    // Without a buffer the call only serves to get the count, which sizes the buffer for the
    // second call.
    NAPI_ListAllProfile(nullptr, &count);
    if (count <= 0)
        return {};

    constexpr qsizetype kSlotSize = NAPI_PROFILE_NAME_SIZE;
    QByteArray buffer(count * kSlotSize, '\0');
    if (NAPI_ListAllProfile(buffer.data(), &count) != 0)
        return {};

    QStringList names;
    // The second call may change the count. The smaller bound keeps the loop inside the buffer: if
    // it was sized for 2 profiles and the count is now 3, only 2 slots are read.
    for (qsizetype at = 0; at < std::min(count * kSlotSize, buffer.size()); at += kSlotSize) {
        const char* name = buffer.constData() + at;
        // A name that fills its whole slot has no closing zero; find() then returns the slot's end
        // and the length is kSlotSize.
        names << QString::fromUtf8(name, std::find(name, name + kSlotSize, '\0') - name);
    }
    return names;
}

} // namespace

J2ME_PLIX_AppSettingsDialog::J2ME_PLIX_AppSettingsDialog()
    : cst(new USoftKey(USoftKey::kTwoKeys, this)), menu(new UOptionsMenu(this, UStyle::OptionsMenu))
{
    setSoftKey(cst);
    cst->setOptionsMenu(menu);
    connect(this, &UKbMainWidget::clearKeyClicked, this, &Self::slotCancel);
}

J2ME_PLIX_AppSettingsDialog::~J2ME_PLIX_AppSettingsDialog() = default;

J2ME_PLIX_AppSettingsDialog* J2ME_PLIX_AppSettingsDialog::instance()
{
    static auto* const window = new J2ME_PLIX_AppSettingsDialog;
    return window;
}

void J2ME_PLIX_AppSettingsDialog::show(int suiteId)
{
    registry = std::make_unique<J2ME_PLIX_Registry>(suiteId);
    registry->parseRegistry();

    QString name;
    J2ME_PLIX_GetSuiteNameFromIndexByJavaID(suiteId, name);
    setTitle(plix::decodeByteText(name));
    buildForm();

    cst->setText(USoftKey::Left, tr("TXT_RID_SOFTKEY_OPTIONS", "Options"));
    setRightKey(tr("TXT_RID_SOFTKEY_CANCEL", "Cancel"), &Self::slotCancel);
    menu->clear();
    menu->insertItem(tr("TXT_RID_OPTION_CANCEL", "Cancel"), [this] { slotCancel(); });
    UKbMainWidget::show();
}

void J2ME_PLIX_AppSettingsDialog::buildForm()
{
    auto* form = new UFormContainer(this, UStyle::Form);
    setContentWidget(form);

    connection = new UComboBox(form);
    connection->setTitle(tr("TXT_RID_LABEL_FORMITEM_DATA_CONNECTION", "Data Connection:"));
    initConnectionComboBox();
    // Connected after the filling, so that selecting the stored profile cannot count as a change
    // by the user. The check box below follows the same order.
    connect(connection, &UComboBox::activated, this, &Self::slotChanged);
    form->addChild(connection);

    doNotRemove = nullptr;
    doNotRemoveShown = operatorAllowsProtection();
    if (doNotRemoveShown) {
        doNotRemove = new UCheckBox(form);
        doNotRemove->setTitle(tr("TXT_RID_CHECK_DO_NOT_REMOVE", "Do not remove"));
        doNotRemove->setChecked(registry->protectMode);
        connect(doNotRemove, &UCheckBox::toggled, this, &Self::slotChanged);
        form->addChild(doNotRemove);
    }
}

void J2ME_PLIX_AppSettingsDialog::initConnectionComboBox()
{
    connection->insertItem(tr("TXT_RID_COMBOBOX_NONE", "None"));
    for (const QString& profile : networkProfiles()) {
        connection->insertItem(profile);
        if (profile == registry->connectionProfile)
            connection->setCurrentItem(connection->count() - 1);
    }
}

void J2ME_PLIX_AppSettingsDialog::setRightKey(const QString& text, void (Self::*slot)())
{
    cst->setText(USoftKey::Right, text);
    // Drops whichever slot the key had. Otherwise Save would also cancel, and each further edit
    // would add one more slotSave() to a single press.
    disconnect(cst, &USoftKey::rightClicked, this, nullptr);
    connect(cst, &USoftKey::rightClicked, this, slot);
}

void J2ME_PLIX_AppSettingsDialog::slotChanged()
{
    setRightKey(tr("TXT_RID_SOFTKEY_SAVE", "Save"), &Self::slotSave);
}

void J2ME_PLIX_AppSettingsDialog::slotSave()
{
    // The slot is public, but there is no registry before the first show().
    if (!registry)
        return;
    // "None" is stored as an empty name, not as its translated text.
    registry->setConnectionProfile(
        connection->currentItem() == kNoProfileItem ? QString() : connection->currentText());
    if (doNotRemoveShown)
        registry->setProtectMode(doNotRemove->isChecked());
    const bool stored = registry->updateRegistry() == kRegistryWritten;
    if (stored)
        hide();
    else
        plix::reportFailedSave(this);
    // Emitted last, when the window is already hidden or the failure message has been closed.
    emit saved(stored);
}
