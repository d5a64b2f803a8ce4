#pragma once

#include <QScrollArea>

namespace uqx {

/// Scrolls one widget up and down, by the arrow keys that the widget leaves unused, the wheel or a
/// slim scroll bar. It asks for the height of its widget and makes do with less.
class ScrollPane : public QScrollArea {
    Q_OBJECT

public:
    explicit ScrollPane(QWidget* parent = nullptr);

    /// Scrolls the pane around a widget, if there is one, until that widget is in view.
    static void reveal(QWidget* widget);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* m_indicator;
};

} // namespace uqx
