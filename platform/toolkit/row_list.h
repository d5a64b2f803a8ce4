#pragma once

#include "platform/base/export.h"
#include "platform/toolkit/list_item.h"

#include <QList>
#include <QWidget>

namespace uqx {

/// A column of rows with a cursor that Up, Down and the mouse move: what lists, forms and detail
/// views have in common. The pop-up or window around it does the scrolling.
class UQX_EXPORT RowList : public QWidget {
    Q_OBJECT

public:
    [[nodiscard]] int count() const { return static_cast<int>(m_rows.size()); }

    /// The row's position, or -1 when it is not in this list.
    [[nodiscard]] int index(const UListItem* row) const;

    /// Where the cursor stands; -1 in an empty list. It can stand on a disabled row.
    [[nodiscard]] int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);

    /// Deletes all rows.
    void clear();

protected:
    explicit RowList(QWidget* parent);

    /// Takes ownership.
    void appendRow(UListItem* row);
    /// Null for an index out of range.
    [[nodiscard]] UListItem* row(int index) const { return m_rows.value(index); }

    /// The user has moved the cursor.
    virtual void cursorMoved() {}
    /// The user has clicked the current row, or pressed Return on it, and it is enabled.
    virtual void activateCurrent();

    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool moveCursor(int step);

    QList<UListItem*> m_rows;
    int m_current = -1;
};

} // namespace uqx
