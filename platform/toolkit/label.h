#pragma once

#include <QString>
#include <QWidget>

namespace uqx {

/// A paragraph of plain text, as high as it needs to be. An empty one takes no room.
class Label : public QWidget {
public:
    using QWidget::QWidget;

    void setText(const QString& text);
    [[nodiscard]] QString text() const { return m_text; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

} // namespace uqx
