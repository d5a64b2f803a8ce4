#pragma once

#include "package/export.h"
#include "platform/toolkit/single_select_dialog.h"

/// The choice of a level for one function group. Run it with `exec()`, then ask `getCurPerm()`.
class PLIX_EXPORT J2ME_PLIX_PermissionSettingDialog : public USingleSelectDlg {
    Q_OBJECT

public:
    /// The rows of the permission window. The chooser looks the same for each.
    enum Type {
        Network,
        Messaging,
        PhoneCalls,
        AutoStart,
        Connectivity,
        UserDataRead,
        UserDataWrite,
        MultimediaRecording,
        LocationServices,
    };

    /// Enables the levels that `mask` allows, and "Access Denied"; checks the one for `current`.
    J2ME_PLIX_PermissionSettingDialog(QWidget* parent, Type row, char mask, char current);

    /// The item that stands for a level; the first one for a value that is no level.
    [[nodiscard]] int getSelection(char current) const;

    /// The level of the checked item. False when none is checked.
    bool getCurPerm(char* level) const;

    /// Return acts as the left soft key.
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    /// Accepts, if the cursor stands on an enabled level.
    void slotLSKClicked() override;
};
