/*
 * Lists a suite's function groups and stores each change as it is made. show() reads the levels
 * into settings and adds one list row per entry of kRows, so a row's position leads back to its
 * group. A click and Return both end in slotListItemClicked(), which runs the chooser, then
 * storeLevel(), and rewrites the row only after a successful store. javaId and settings describe
 * the same suite and have to change together.
 */
#include "settings/permission_dialog.h"

#include "package/status.h"
#include "settings/failed_save.h"
#include "settings/level_choices.h"
#include "settings/permission_setting_dialog.h"
#include "settings/return_key.h"
#include "storage/suite_queries.h"

#include <cstring>
#include <iterator>
#include <optional>
#include <utility>

using namespace plix;

namespace {

/// The places in J2ME_SEC_Permission::functionGroups of the groups that have a row.
enum Group {
    PhoneCall,
    NetAccess,
    Messaging,
    AutoInvoke,
    LocalConn,
    MmRecord,
    ReadData,
    WriteData,
    Location,
};

/// The two entries that Permsettings has for each group.
enum Column { Mask, Current };

struct Row {
    const char* id;
    const char* english;
    Group group;
};

// The order on screen, which is also that of the chooser's Type, since askForLevel() casts the row
// number to it. It differs from Group: row 0 is Network with group 1, and row 2 is Phone Calls
// with group 0. Index settings by group, never by row.
constexpr Row kRows[] = {
    {"TXT_RID_SETTING_A_NETWORK", "Network", NetAccess},
    {"TXT_RID_SETTING_A_MESSAGING", "Messaging", Messaging},
    {"TXT_RID_SETTING_A_PHONE_CALLS", "Phone Calls", PhoneCall},
    {"TXT_RID_SETTING_A_APPLICATION_AUTO_START", "Application Auto-Start", AutoInvoke},
    {"TXT_RID_SETTING_A_CONNECTIVITY", "Connectivity", LocalConn},
    {"TXT_RID_SETTING_A_USER_DATA_READ", "User Data Read", ReadData},
    {"TXT_RID_SETTING_A_USER_DATA_WRITE", "User Data Write", WriteData},
    {"TXT_RID_SETTING_A_MULTIMEDIA_RECORDING", "Multimedia Recording", MmRecord},
    {"TXT_RID_SETTING_A_LOCATION_BASED_SERVICES", "Location Based Services", Location},
};

bool readSettings(int suiteId, Permsettings& out)
{
    // Only the domain is used, as input for the second query. That query runs only if the first
    // one succeeded.
    QString description, vendor, version, domain, signer, jarPath;
    return J2ME_PLIX_GetJavaProperties(suiteId, description, vendor, version, domain, signer,
                                       jarPath) == Status::Ok &&
           J2ME_PLIX_GetPermsettings(suiteId, domain, out) == Status::Ok;
}

std::optional<char> askForLevel(QWidget* parent, int row, char mask, char current)
{
    using Chooser = J2ME_PLIX_PermissionSettingDialog;
    Chooser chooser(parent, static_cast<Chooser::Type>(row), mask, current);
    char level = 0;
    // Cancelling and accepting with no checked item both come back as "no level", so the caller
    // has one case to handle.
    if (chooser.exec() != QDialog::Accepted || !chooser.getCurPerm(&level))
        return std::nullopt;
    return level;
}

} // namespace

J2ME_PLIX_PermissionDialog::J2ME_PLIX_PermissionDialog()
    : list(new UListBox("%M", this, UStyle::PopupList))
{
    using Self = J2ME_PLIX_PermissionDialog;
    insertChild(list);
    list->installEventFilter(this);
    connect(list, &UListBox::pressed, this, &Self::slotListItemClicked);
    connect(this, &UPopup::leftSoftkeyClicked, this, &Self::slotEmpty);
    connect(this, &UPopup::rightSoftkeyClicked, this, &Self::slotHide);
    connect(this, &UPopup::signalClearKeyPressed, this, &Self::slotHide);
}

J2ME_PLIX_PermissionDialog* J2ME_PLIX_PermissionDialog::instance()
{
    static auto* const window = new J2ME_PLIX_PermissionDialog;
    return window;
}

void J2ME_PLIX_PermissionDialog::show(int suiteId)
{
    // The window may still be open on another suite, whose levels must stay with its identifier.
    Permsettings stored;
    if (!readSettings(suiteId, stored))
        return;
    javaId = suiteId;
    // Permsettings is an array and cannot be assigned. The size is taken from the member, so the
    // whole table is copied.
    std::memcpy(settings, stored, sizeof settings);

    setTitle(tr("TXT_RID_HEADER_PERMISSIONS", "Permissions"));
    setRightSoftkeyText(tr("TXT_RID_SOFTKEY_CANCEL", "Cancel"));
    list->clear();
    for (const Row& row : kRows)
        appendListBoxItem(tr(row.id, row.english), getSettingText(settings[row.group][Current]));
    UPopup::show();
}

QString J2ME_PLIX_PermissionDialog::getSettingText(char level)
{
    // Several levels can share a text: DENY and ONE_SHOT both read as "Always Ask".
    const std::optional<int> choice = choiceOf(level);
    return choice ? tr(kLevelChoices[*choice].settingId, kLevelChoices[*choice].english)
                  : QString();
}

void J2ME_PLIX_PermissionDialog::appendListBoxItem(const QString& label, const QString& value)
{
    // slotListItemClicked() builds the same label, line break and value when it updates a row, so
    // the two must stay alike.
    list->appendItem(label + '\n' + value);
}

bool J2ME_PLIX_PermissionDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != list || !isFreshReturn(*event))
        return UPopup::eventFilter(watched, event);
    slotListItemClicked(list->currentItem());
    // Consumes the key press, so the list does not handle it as well.
    return true;
}

void J2ME_PLIX_PermissionDialog::slotResizeAllChild(int width)
{
    list->resize(width, list->height());
}

void J2ME_PLIX_PermissionDialog::slotListItemClicked(UListBoxItem* item)
{
    const int row = list->index(item);
    if (row < 0 || row >= std::ssize(kRows))
        return;

    // Copied before the chooser runs its own event loop, so that the answer can be matched to the
    // suite it was given for.
    const int suiteId = javaId;
    const Group group = kRows[row].group;
    // Picking the level already set stores nothing and emits nothing. Levels are compared, not
    // texts: if BLANKET is set and the user accepts "Ask Once Per Application", the answer is
    // SESSION, which differs and is stored although the row reads the same.
    const std::optional<char> level =
        askForLevel(this, row, settings[group][Mask], settings[group][Current]);

    // While the chooser was open, show() may have refilled the list, even for another suite.
    if (level && javaId == suiteId && *level != settings[group][Current] &&
        storeLevel(group, *level))
        list->item(row)->setText(tr(kRows[row].id, kRows[row].english) + '\n' +
                                 getSettingText(*level));
}

bool J2ME_PLIX_PermissionDialog::storeLevel(int group, char level)
{
    // The store call takes the whole table, so the new level goes in first and the old one is kept
    // to be put back if the call fails.
    const char previous = std::exchange(settings[group][Current], level);
    const bool stored = J2ME_PLIX_SetPermsettings(javaId, settings) == Status::Ok;
    if (!stored) {
        settings[group][Current] = previous;
        plix::reportFailedSave(this);
    }
    emit saved(stored);
    return stored;
}
