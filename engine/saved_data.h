#pragma once

#include <QString>

namespace plix {

/// Copies a suite's record stores, and the .db and .idx files beside its JAR,
/// from one suite directory to another, and flushes them to the disk. Links are not followed.
[[nodiscard]] bool copySavedData(const QString& fromHome, const QString& toHome);

} // namespace plix
