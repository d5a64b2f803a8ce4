#include "tests/support/child_process.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <climits>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plix::test {

namespace {

constexpr qint64 kKibibyte = 1024;

/// What the copy tells: a new process's peak starts at what it has resident, not at its parent's.
struct Report {
    qint64 start;
    int result;
};

qint64 peakOfThisProcess()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * kKibibyte;
}

} // namespace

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
        const Report report = {.start = peakOfThisProcess(), .result = work()};
        _exit(write(channel[1], &report, sizeof report) == sizeof report ? 0 : 1);
    }

    close(channel[1]);
    Report report = {.start = 0, .result = INT_MIN};
    if (read(channel[0], &report, sizeof report) != sizeof report)
        report.result = INT_MIN;
    close(channel[0]);
    int status = 0;
    rusage usage{};
    EXPECT_EQ(wait4(child, &status, 0, &usage), child);
    return {.result = report.result, .grownBytes = usage.ru_maxrss * kKibibyte - report.start};
}

} // namespace plix::test
