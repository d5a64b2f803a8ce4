#pragma once

#include "platform/am/am_global.h"

#include <QString>

#include <optional>

/// The note that a native install or uninstall leaves while it changes an application: one that is
/// found later tells of work that a power cut or a crash interrupted, and names what it touched.
namespace plix {

struct PendingApp {
    AM_Global::Device device = AM_Global::NoDevice;
    QString appKey;
    QString directory; ///< its name below the device's installed-package directory
};

/// Notes the application before the work on it starts, and only returns once the note is on the
/// medium. One note per device: native work takes turns.
[[nodiscard]] bool notePendingWork(const PendingApp& app);

/// The note of the device; nothing when there is none, or none that this library wrote.
std::optional<PendingApp> pendingWork(AM_Global::Device device);

/// True when the device's note is gone afterwards, also when there was none.
bool clearPendingWork(AM_Global::Device device);

} // namespace plix
