#pragma once

#include "platform/base/export.h"

#include <QString>
#include <QWidget>

class USoftKey;

namespace uqx {
class ScrollPane;
class TitleBar;
} // namespace uqx

/// A widget with the toolkit's constructor arguments; `flags` are Qt::WindowFlags.
class UQX_EXPORT UWidget : public QWidget {
    Q_OBJECT

public:
    explicit UWidget(QWidget* parent = nullptr, const char* name = nullptr, unsigned int flags = 0);
};

/// A window that fills the screen: title bar, scrolling content and soft-key bar.
class UQX_EXPORT UMainWidget : public UWidget {
    Q_OBJECT

public:
    explicit UMainWidget(QWidget* parent = nullptr, const char* name = nullptr,
                         unsigned int flags = 0);

    /// Plain, decoded text.
    void setTitle(const QString& title);
    [[nodiscard]] QString title() const;

    /// Takes ownership and deletes the previous content. The content gets the keys first.
    void setContentWidget(QWidget* content);

    /// Takes ownership and deletes the previous bar.
    void setSoftKey(USoftKey* bar);
    /// Null until one is set.
    [[nodiscard]] USoftKey* softKey() const { return m_softKey; }

    /// Hides title, content and soft keys, so that the window can paint the whole screen itself.
    /// This toolkit has no `transition` effects.
    void setFullScreenMode(bool on, int transition = 0);

private:
    uqx::TitleBar* m_titleBar;
    uqx::ScrollPane* m_pane;
    USoftKey* m_softKey = nullptr;
};

/// A main window that is worked with the keypad: F1 and F2 are its soft keys, Escape is the clear
/// key.
class UQX_EXPORT UKbMainWidget : public UMainWidget {
    Q_OBJECT

public:
    using UMainWidget::UMainWidget;

signals:
    void clearKeyClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
