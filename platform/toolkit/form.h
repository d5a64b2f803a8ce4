#pragma once

#include "platform/base/export.h"
#include "platform/toolkit/global.h"
#include "platform/toolkit/list_item.h"
#include "platform/toolkit/row_list.h"

#include <QString>
#include <QStringList>

/// A page of controls, one below the other. Return or a click works the current one.
class UQX_EXPORT UFormContainer : public uqx::RowList {
    Q_OBJECT

public:
    explicit UFormContainer(QWidget* parent = nullptr, UStyle style = UStyle::Form);

    /// Takes ownership.
    void addChild(UListItem* control) { appendRow(control); }
};

/// A form's choice of one text from several. It shows its title and the current text, and opens a
/// single-choice list.
class UQX_EXPORT UComboBox : public UListItem {
    Q_OBJECT

public:
    explicit UComboBox(QWidget* parent = nullptr);

    void setTitle(const QString& title);

    /// Appends an item. The first one becomes current.
    void insertItem(const QString& text);
    [[nodiscard]] int count() const { return static_cast<int>(m_items.size()); }
    [[nodiscard]] QString itemText(int index) const { return m_items.value(index); }

    void setCurrentItem(int index);
    [[nodiscard]] int currentItem() const { return m_currentItem; }
    [[nodiscard]] QString currentText() const { return itemText(m_currentItem); }

    void activate() override;

signals:
    /// The user has chosen an item other than the current one.
    void activated(int index);

private:
    void updateText();

    QString m_title;
    QStringList m_items;
    int m_currentItem = 0;
};

/// A form's tick box, with its title to the right.
class UQX_EXPORT UCheckBox : public UListItem {
    Q_OBJECT

public:
    explicit UCheckBox(QWidget* parent = nullptr);

    void setTitle(const QString& title) { setText(title); }
    void setChecked(bool checked);

    void activate() override { setChecked(!isChecked()); }

signals:
    void toggled(bool checked);
};
