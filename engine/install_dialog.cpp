/*
 * Builds the list of places to install to and turns the checked item back into a device. The
 * constructor fills in texts and items through init; getDevice later recognises the choice by its
 * label, so list and lookup must take their labels from the same two helpers. The card is offered
 * only if its directory is found while the dialog is being built.
 */
#include "engine/install_dialog.h"

#include "engine/menu_folders.h"
#include "package/byte_text.h"
#include "storage/devices.h"

#include <sys/vfs.h>

namespace {

QString phoneItem()
{
    return AM_InstallDlg::tr("TXT_RID_LIST_A_PHONE", "Phone");
}

QString cardItem()
{
    return AM_InstallDlg::tr("TXT_RID_LIST_A_REMOVABLE_MEMORY_CARD", "Removable memory card");
}

} // namespace

AM_InstallDlg::AM_InstallDlg(Type type, const QString& name, int, QWidget* parent,
                             const char* widgetName)
    : USingleSelectDlg(parent, widgetName)
{
    // The qualified name calls this class's init; an override in a subclass is not reached from
    // this constructor.
    AM_InstallDlg::init(type, name);
}

void AM_InstallDlg::init(Type, const QString& name)
{
    setTitle(tr("TXT_RID_HEADER_CHOOSE_LOCATION", "Choose Location"));
    setInstructText(tr("FMT_RID_INSTRUCTIONALTXT_PLEASE_SELECT_THE_LOCATION_TO_INSTALL_1",
                       "Please select the location to install %1?")
                        .arg(name));
    setSoftkeyText(tr("TXT_RID_SOFTKEY_CONTINUE", "Continue"),
                   tr("TXT_RID_SOFTKEY_CANCEL", "Cancel"));

    getListBox()->appendItem(phoneItem());
    if (deviceMounted(AM_Global::Card1))
        getListBox()->appendItem(cardItem());
}

bool AM_InstallDlg::deviceMounted(AM_Global::Device device)
{
    struct statfs fileSystem = {};
    // Only success counts: the path must resolve, and the figures filled in are dropped.
    return statfs(plix::fileSystemBytes(AM_Global::getInstalledQtDir(device)), &fileSystem) == 0;
}

bool plix::isDevicePresent(AM_Global::Device device)
{
    const bool isCard = device == AM_Global::Card1 || device == AM_Global::Card2;
    // A card must pass both checks; Phone needs only the first.
    return J2ME_PLIX_IsDeviceMounted(device) && (!isCard || AM_InstallDlg::deviceMounted(device));
}

int AM_InstallDlg::getDevice()
{
    const UListBoxItem* const item = getListBox()->checkedItem();
    if (item && item->text() == phoneItem())
        return AM_Global::Phone;
    if (item && item->text() == cardItem())
        return AM_Global::Card1;
    return AM_Global::NoDevice;
}

QString AM_InstallDlg::getGroup() const
{
    return plix::MenuFolder::kNative;
}
