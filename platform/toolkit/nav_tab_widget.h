#pragma once

#include "platform/base/export.h"
#include "platform/toolkit/global.h"
#include "platform/toolkit/main_widget.h"

#include <QList>
#include <QPixmap>
#include <QString>

class QStackedLayout;

/// Pages below a strip of tabs. The left and right arrows, or a click, turn from one to the next.
class UQX_EXPORT UNavTabWidget : public UWidget {
    Q_OBJECT

public:
    explicit UNavTabWidget(QWidget* parent = nullptr, UStyle style = UStyle::Tabs);

    /// Takes ownership of the page. The label is shown when there is no icon.
    void addTab(QWidget* page, const QPixmap& icon, const QString& label);

    [[nodiscard]] int count() const { return static_cast<int>(m_tabs.size()); }
    [[nodiscard]] int currentIndex() const;
    void setCurrentIndex(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Tab {
        QWidget* page;
        QPixmap icon;
        QString label;
    };

    [[nodiscard]] QRect tabRect(int index) const;

    QList<Tab> m_tabs;
    QStackedLayout* m_pages;
};
