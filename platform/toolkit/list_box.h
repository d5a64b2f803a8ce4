#pragma once

#include "platform/base/export.h"
#include "platform/toolkit/global.h"
#include "platform/toolkit/list_item.h"
#include "platform/toolkit/row_list.h"

#include <QString>

/// A row of a UListBox, which makes and owns it.
class UQX_EXPORT UListBoxItem : public UListItem {
    Q_OBJECT

private:
    friend class UListBox;
    using UListItem::UListItem;
};

/// The list inside a pop-up. Return is left to the pop-up.
class UQX_EXPORT UListBox : public uqx::RowList {
    Q_OBJECT

public:
    /// The format "%M" gives rows of text. With "%R%M" each has a radio mark too, and the check
    /// follows the cursor from one enabled item to the next.
    explicit UListBox(const QString& format, QWidget* parent = nullptr,
                      UStyle style = UStyle::PopupList);

    UListBoxItem* appendItem(const QString& text);

    /// Each of these is null when there is no such item.
    [[nodiscard]] UListBoxItem* item(int index) const;
    [[nodiscard]] UListBoxItem* currentItem() const { return item(currentIndex()); }
    [[nodiscard]] UListBoxItem* checkedItem() const;

    /// Checks this item alone and puts the cursor on it.
    void checkItem(int index);

signals:
    /// An enabled item was clicked.
    void pressed(UListBoxItem* item);

protected:
    void cursorMoved() override;
    void activateCurrent() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    UListItem::Mark m_mark;
};
