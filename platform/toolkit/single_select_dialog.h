#pragma once

#include "platform/base/export.h"
#include "platform/toolkit/list_box.h"
#include "platform/toolkit/popup.h"

/// A choice of one item from a list, with the soft keys "Select" and "Cancel". Unless an item is
/// checked already, it opens with its first enabled item checked.
class UQX_EXPORT USingleSelectDlg : public UPopup {
    Q_OBJECT

public:
    explicit USingleSelectDlg(QWidget* parent = nullptr, const char* name = nullptr,
                              bool modal = true, unsigned int flags = 0);

    /// Never null.
    [[nodiscard]] UListBox* getListBox() const { return m_list; }

    void setVisible(bool visible) override;

public slots:
    /// Accepts, unless the cursor stands on a disabled item.
    void slotLSKClicked() override;

private:
    UListBox* m_list;
};
