#pragma once

#include "platform/base/export.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>

class UOptionsMenu;

/// The bar that labels the two soft keys. A key without a label does nothing.
class UQX_EXPORT USoftKey : public QWidget {
    Q_OBJECT

public:
    enum Side { Left, Right };

    /// The type of a bar with a left and a right key, which is the only one there is.
    static constexpr const char* kTwoKeys = "CST_2A";

    explicit USoftKey(const char* type, QWidget* parent = nullptr);

    void setText(Side side, const QString& text);
    [[nodiscard]] QString text(Side side) const { return m_texts[side]; }

    /// Has the left key open this menu.
    void setOptionsMenu(UOptionsMenu* menu);

    void click(Side side);

    /// Clicks for F1 and F2; false for every other key.
    bool handleKey(int key);

    [[nodiscard]] QSize sizeHint() const override;

signals:
    void leftClicked();
    void rightClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<QString, 2> m_texts;
    QPointer<UOptionsMenu> m_menu;
};
