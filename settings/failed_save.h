#pragma once

class QWidget;

/// A settings window that could not store the user's choice says so, with the system's general
/// failure message, and returns once the user has closed it.
namespace plix {

void reportFailedSave(QWidget* window);

} // namespace plix
