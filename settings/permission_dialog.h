#pragma once

#include "package/export.h"
#include "platform/toolkit/list_box.h"
#include "platform/toolkit/popup.h"
#include "security/permission_store.h"

#include <QString>

/// The list of a suite's function groups with their levels. Pressing a row opens the level chooser,
/// and a change is stored at once. J2ME_PLIX_CheckPermissionViewable() tells whether the window
/// applies to a suite.
class PLIX_EXPORT J2ME_PLIX_PermissionDialog : public UPopup {
    Q_OBJECT

public:
    /// The one window of the process. Closing only hides it.
    static J2ME_PLIX_PermissionDialog* instance();

    /// Shows the suite's levels and returns at once. Does nothing when they cannot be read.
    void show(int suiteId);

    /// A level in the user's words; empty for a value that is no level.
    static QString getSettingText(char level);

    /// Return on the list opens the chooser for the current row.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    /// Each level that the user picks ends with one of these: whether it was stored.
    void saved(bool stored);

public slots:
    void slotResizeAllChild(int width) override;
    void slotEmpty() {}
    void slotHide() { hide(); }
    /// Runs the chooser for the item's group. When the new level cannot be stored, the user is told
    /// so and the old one stays.
    void slotListItemClicked(UListBoxItem* item);

private:
    J2ME_PLIX_PermissionDialog();

    void appendListBoxItem(const QString& label, const QString& value);
    bool storeLevel(int group, char level);

    int javaId = -1;
    UListBox* list;
    Permsettings settings{};
};
