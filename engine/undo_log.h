#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace plix {

/// What a transaction has done so far, as the steps that take it back.
class UndoLog {
public:
    /// Returns whether it succeeded.
    using Step = std::function<bool()>;

    void add(Step step) { m_steps.push_back(std::move(step)); }

    /// Runs all steps, the latest first, also those after one that failed. True when none did.
    bool rollBack()
    {
        bool undone = true;
        for (; !m_steps.empty(); m_steps.pop_back())
            undone = m_steps.back()() && undone;
        return undone;
    }

private:
    std::vector<Step> m_steps;
};

} // namespace plix
