#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

namespace plix {

/// The hidden names of a folder that a sweep for what cut-off makers left there must look at: all
/// that it holds, or, in a large folder that this process listed before, those that were made or
/// moved into it since. A folder of hundreds of suites would otherwise be listed whole at each
/// directory made in it; the kernel tells what appeared instead (inotify), from before the listing
/// on, so that nothing made meanwhile is missed. A folder whose changes are not known, for the
/// kernel lost count or this process is a copy of the one that watched it, is listed whole again.
/// Nothing when the folder cannot be listed.
std::optional<std::vector<QByteArray>> hiddenNamesToSweep(int folder);

/// Has the next hiddenNamesToSweep() of the folder give these names again: what a sweep could not
/// remove, on a failing medium say, is still there for the next one to try.
void sweepAgainLater(int folder, std::vector<QByteArray> names);

} // namespace plix
