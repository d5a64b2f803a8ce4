#pragma once

#include <QString>
#include <QtGlobal>

namespace plix::test {

/// Puts the files below `directory` on a file system of their own, kept in `workDirectory`, that
/// has `freeBytes` of room left, for this process alone: call it in a child (runInChild). False
/// where the process may not mount one.
[[nodiscard]] bool leaveRoomBelow(const QString& directory, const QString& workDirectory,
                                  qint64 freeBytes);

/// The same for the phone memory's files.
[[nodiscard]] bool leaveRoomOnPhone(const QString& workDirectory, qint64 freeBytes);

/// Gives the file system that leaveRoomBelow() made in `workDirectory` that much room again.
[[nodiscard]] bool resizeRoom(const QString& workDirectory, qint64 freeBytes);

} // namespace plix::test
