#pragma once

#include <QtGlobal>

#include <functional>

namespace plix::test {

/// What a piece of work gave in a copy of this process.
struct ChildRun {
    int result;        ///< what `work` returned; INT_MIN when the copy died first
    qint64 grownBytes; ///< how far the copy's resident memory ever rose above where it started
};

/// Runs `work` in a copy of this process, which starts with the memory that this one has resident
/// and measures its own peak from there. What the copy writes to files stays; what it changes in
/// memory goes with it.
ChildRun runInChild(const std::function<int()>& work);

} // namespace plix::test
