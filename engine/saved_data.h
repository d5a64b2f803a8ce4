#pragma once

#include "storage/tree_copy.h"

#include <QByteArrayView>
#include <QString>

#include <vector>

/// What a suite saves: its record stores, and the .db and .idx files beside its JAR. Links are not
/// followed.
namespace plix {

/// True also when that cannot be told.
[[nodiscard]] bool hasSavedData(const QString& home);

/// Whether a file beside the JAR is a database of the suite's, by its name.
[[nodiscard]] bool isDatabaseFile(QByteArrayView name);

/// The copies that take the data from one suite directory into another, whose "rms" and "Files"
/// exist. Each file and directory keeps its owner, group and mode as far as `origin` lets it. The
/// old directory may lie on a memory card: a link, a FIFO, a device or a socket in its data is left
/// behind, and everything else is copied (see storage/tree_copy.h).
std::vector<TreeCopy> savedDataTrees(const QString& fromHome, const QString& toHome, Origin origin);

/// Copies the data so. When the new directory's device lacks room for it, or it goes beyond the
/// limits of a copy, nothing is copied and the result is InsufficientMemory or IoError.
[[nodiscard]] int copySavedData(const QString& fromHome, const QString& toHome, Origin origin);

} // namespace plix
