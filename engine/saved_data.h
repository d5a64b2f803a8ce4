#pragma once

#include <QString>

/// What a suite saves: its record stores, and the .db and .idx files beside its JAR. Links are not
/// followed.
namespace plix {

/// True also when that cannot be told.
[[nodiscard]] bool hasSavedData(const QString& home);

/// Copies it from one suite directory to another.
[[nodiscard]] bool copySavedData(const QString& fromHome, const QString& toHome);

} // namespace plix
