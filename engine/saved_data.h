#pragma once

#include <QString>

/// What a suite saves: its record stores, and the .db and .idx files beside its JAR. Links are not
/// followed.
namespace plix {

/// True also when that cannot be told.
[[nodiscard]] bool hasSavedData(const QString& home);

/// Copies it from one suite directory to another, each file and directory with its owner, group
/// and mode. The old directory may lie on a memory card: when its data holds anything but regular
/// files and directories, nothing is copied and the result is false (see storage/tree_copy.h).
[[nodiscard]] bool copySavedData(const QString& fromHome, const QString& toHome);

} // namespace plix
