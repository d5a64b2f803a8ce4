#include "tests/support/child_process.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <climits>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plix::test {

ChildRun runInChild(const std::function<int()>& work)
{
    // Qt paints with pool threads, which the copy would lack and wait for in vain.
    QThreadPool::globalInstance()->waitForDone();
    int channel[2] = {-1, -1};
    EXPECT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        const int result = work();
        _exit(write(channel[1], &result, sizeof result) == sizeof result ? 0 : 1);
    }

    close(channel[1]);
    int result = INT_MIN;
    if (read(channel[0], &result, sizeof result) != sizeof result)
        result = INT_MIN;
    close(channel[0]);
    int status = 0;
    rusage usage{};
    EXPECT_EQ(wait4(child, &status, 0, &usage), child);
    constexpr qint64 kKibibyte = 1024;
    return {.result = result, .peakBytes = usage.ru_maxrss * kKibibyte};
}

} // namespace plix::test
