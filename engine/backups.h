#pragma once

#include "engine/undo_log.h"
#include "platform/am/am_global.h"
#include "storage/file_io.h"

#include <QString>

class J2ME_PLIX_Manager;

/// The "_bak" copies from which a failed or interrupted transaction is undone.
namespace plix {

inline constexpr QLatin1StringView kBackupSuffix("_bak");

QString backupOf(const QString& path);

/// Moves a file or a directory to exactly that path, never into a directory there, and has the
/// move written to the medium. Neither end is reached through a link below a device. Says how far
/// it got as replaceFile() does: `Unflushed` when the move was made but a directory could not be
/// flushed after it.
[[nodiscard]] Replaced movePath(const QString& from, const QString& to);

/// Lets two entries of one directory trade places in one step, and has that written to the medium.
/// Says how far it got as movePath() does.
[[nodiscard]] Replaced exchangePaths(const QString& first, const QString& second);

/// Backs up a device's index or last-identifier file under the device's lock, and logs how to put
/// it back or, if there is none yet, to remove it.
[[nodiscard]] bool backUpFile(const QString& path, UndoLog& undo);

/// The same for the last-identifier file and the index of the manager's target device.
[[nodiscard]] bool backUpDeviceFiles(J2ME_PLIX_Manager& manager, UndoLog& undo);

/// Deletes the backups of the device's index and last-identifier file.
void discardDeviceBackups(AM_Global::Device device);

} // namespace plix
