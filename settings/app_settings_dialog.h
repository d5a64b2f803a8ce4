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

public slots:
    void slotChanged();
    /// Stores the choices in the suite's registry, if it can be written, and hides the window.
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
