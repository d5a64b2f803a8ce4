#pragma once

#include "platform/am/am_global.h"

#include <QList>
#include <QString>

/// The notes that native installs and uninstalls leave while they change an application: one that
/// is found later tells of work that a power cut or a crash interrupted, and names what it touched.
namespace plix {

struct PendingApp {
    AM_Global::Device device = AM_Global::NoDevice;
    QString appKey;
    QString directory; ///< its name below the device's installed-package directory
};

/// Notes the application before the work on it starts, and only returns once the note is on the
/// medium. The notes of earlier work that could not be settled yet stay beside it.
[[nodiscard]] bool notePendingWork(const PendingApp& app);

/// The notes of the device; none that this library did not write.
QList<PendingApp> pendingWork(AM_Global::Device device);

/// True when the application's note is gone afterwards, also when there was none.
bool clearPendingWork(const PendingApp& app);

} // namespace plix
