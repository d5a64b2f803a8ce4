#pragma once

#include <QKeyEvent>

namespace plix {

/// Whether the event is a press of Return, and not one that repeats because the key is held.
inline bool isFreshReturn(const QEvent& event)
{
    if (event.type() != QEvent::KeyPress)
        return false;
    const auto& press = static_cast<const QKeyEvent&>(event);
    return (press.key() == Qt::Key_Return || press.key() == Qt::Key_Enter) && !press.isAutoRepeat();
}

} // namespace plix
