#pragma once

#include <QVBoxLayout>
#include <QWidget>

namespace uqx {

/// Gives the widget a top-to-bottom layout without margins or gaps.
inline QVBoxLayout* makeColumn(QWidget* widget)
{
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins({});
    column->setSpacing(0);
    return column;
}

} // namespace uqx
