#pragma once

#include "storage/tree_copy.h"

#include <QString>

/// What a suite saves: its record stores, and the .db and .idx files beside its JAR. Links are not
/// followed.
namespace plix {

/// True also when that cannot be told.
[[nodiscard]] bool hasSavedData(const QString& home);

/// Copies it from one suite directory to another, each file and directory with its owner, group
/// and mode, as far as `origin` lets it keep them. The old directory may lie on a memory card: when
/// its data holds anything but regular files and directories, nothing is copied and the result is
/// IoError; when the new one's device lacks room for it, nothing is copied either and the result is
/// InsufficientMemory (see storage/tree_copy.h).
[[nodiscard]] int copySavedData(const QString& fromHome, const QString& toHome, Origin origin);

} // namespace plix
