#pragma once

#include "platform/base/export.h"
#include "platform/toolkit/global.h"
#include "platform/toolkit/popup.h"

#include <QList>
#include <QString>

#include <functional>

class UListBox;

/// The menu of a left soft key. It is as wide as the screen and grows with its items, up to the
/// home area less the soft-key bar.
class UQX_EXPORT UOptionsMenu : public UPopup {
    Q_OBJECT

public:
    explicit UOptionsMenu(QWidget* parent, UStyle style = UStyle::OptionsMenu);

    /// Appends an item. Choosing it closes the menu and then calls the action.
    void insertItem(const QString& text, std::function<void()> action);
    void clear();

    /// Opens the menu and returns at once.
    void popup();

signals:
    /// The last chance to change the items.
    void aboutToShow();

public slots:
    void slotLSKClicked() override;

private:
    UListBox* m_list;
    QList<std::function<void()>> m_actions;
};
