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

/// Hands back names that hiddenNamesToSweep() gave but that could not be swept, so that the next
/// sweep of the folder looks at them again, as it would when it lists the folder whole.
void sweepAgainLater(int folder, std::vector<QByteArray> names);

} // namespace plix
