#pragma once

#include <QString>
#include <QtGlobal>

namespace plix::test {

/// Puts the phone memory's files on a file system of their own that has this much room left, for
/// this process alone: call it in a child (runInChild). False where the process may not mount one.
[[nodiscard]] bool leaveRoomOnPhone(const QString& workDirectory, qint64 freeBytes);

} // namespace plix::test
