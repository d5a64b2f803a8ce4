#pragma once

#include <QBasicTimer>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace uqx {

class WrappedText;

/// An icon and a title. The bar grows to three lines; a longer title rolls through them.
class TitleBar : public QWidget {
public:
    explicit TitleBar(QWidget* parent);

    void setText(const QString& text);
    [[nodiscard]] QString text() const { return m_text; }

    void setIcon(const QPixmap& icon);
    [[nodiscard]] QPixmap icon() const { return m_icon; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    [[nodiscard]] int textLeft() const;
    [[nodiscard]] WrappedText wrappedText() const;
    void contentChanged();

    QString m_text;
    QPixmap m_icon;
    int m_firstLine = 0;
    QBasicTimer m_rollTimer;
};

} // namespace uqx
