#pragma once

#include <QtGlobal>

#include <functional>

namespace plix::test {

/// What a piece of work gave in a copy of this process.
struct ChildRun {
    int result;       ///< what `work` returned; INT_MIN when the copy died first
    qint64 peakBytes; ///< the most memory that the copy ever had resident
};

/// Runs `work` in a copy of this process, which starts with the memory that this one has resident.
/// What the copy writes to files stays; what it changes in memory goes with it.
ChildRun runInChild(const std::function<int()>& work);

} // namespace plix::test
