#pragma once

#include "package/export.h"
#include "platform/toolkit/main_widget.h"

#include <memory>

class J2ME_PLIX_Registry;
class UCheckBox;
class UComboBox;
class UOptionsMenu;

/// The form for a suite's data connection and, where the operator allows it, its protection from
/// removal. The right soft key cancels until something is changed, and saves from then on.
class PLIX_EXPORT J2ME_PLIX_AppSettingsDialog : public UKbMainWidget {
    Q_OBJECT

public:
    /// The one window of the process. Closing only hides it.
    static J2ME_PLIX_AppSettingsDialog* instance();
    ~J2ME_PLIX_AppSettingsDialog() override;

    /// Shows the suite's settings and returns at once.
    void show(int suiteId);

signals:
    /// Each save ends with one of these: whether the choices were stored.
    void saved(bool stored);

public slots:
    void slotChanged();
    /// Stores the choices in the suite's registry and hides the window. When the registry cannot be
    /// written, the user is told so and the window stays, with the choices, to try again or cancel.
    void slotSave();
    void slotCancel() { hide(); }

private:
    J2ME_PLIX_AppSettingsDialog();

    void buildForm();
    void initConnectionComboBox();
    void setRightKey(const QString& text, void (J2ME_PLIX_AppSettingsDialog::*slot)());

    UComboBox* connection = nullptr;
    UCheckBox* doNotRemove = nullptr;
    USoftKey* cst;
    UOptionsMenu* menu;
    bool doNotRemoveShown = false;
    std::unique_ptr<J2ME_PLIX_Registry> registry;
};
