#pragma once

#include "platform/base/export.h"

#include <QString>
#include <QWidget>

/// One row of a list, a form or a detail view. `setEnabled(false)` greys it out.
class UQX_EXPORT UListItem : public QWidget {
    Q_OBJECT

public:
    /// What stands before the text.
    enum class Mark { None, Radio, Box };

    explicit UListItem(QWidget* parent = nullptr, Mark mark = Mark::None);

    /// Of a text with several lines, the first is shown as a heading and the rest as its value.
    void setText(const QString& text);
    [[nodiscard]] QString text() const { return m_text; }

    [[nodiscard]] bool isChecked() const { return m_checked; }

    /// Whether the cursor of the row's list stands here.
    [[nodiscard]] bool isCurrent() const { return m_current; }
    void setCurrent(bool current);

    /// What Return or a click does to the row, beyond what its list does. Nothing here.
    virtual void activate() {}

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void setMarked(bool checked);
    /// Underlines the value, as a sign that Return opens it.
    void setLink(bool link);

    void paintEvent(QPaintEvent* event) override;

private:
    struct Layout;

    QString m_text;
    Mark m_mark;
    bool m_checked = false;
    bool m_current = false;
    bool m_link = false;
};
