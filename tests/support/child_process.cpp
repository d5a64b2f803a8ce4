#include "tests/support/child_process.h"

#include "tests/support/files.h"

#include <QCoreApplication>
#include <QList>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <climits>
#include <tuple>

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plix::test {

namespace {

/// How often a copy's event loop turns at least.
constexpr int kTurnMilliseconds = 5;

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

/// Leaves root's identity, its supplementary groups too, for good.
bool becomeUser(uid_t user, gid_t group)
{
    return ::setgroups(1, &group) == 0 && ::setresgid(group, group, group) == 0 &&
           ::setresuid(user, user, user) == 0;
}

} // namespace

bool succeedsAs(uid_t user, gid_t group, const std::function<bool()>& attempt)
{
    return runInChild([&] { return becomeUser(user, group) && attempt(); }).result == 1;
}

ProgramOfAnotherUser::ProgramOfAnotherUser(uid_t user, const std::function<void()>& work)
    : m_child(::fork())
{
    if (m_child != 0)
        return;
    if (!becomeUser(user, user))
        ::_exit(1);
    work();
    ::_exit(0);
}

ProgramOfAnotherUser::~ProgramOfAnotherUser()
{
    // Never a pid of 0 or less: as root that would signal every process there is.
    if (m_child > 0) {
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
    }
}

bool ProgramOfAnotherUser::finish()
{
    int status = -1;
    const bool ended = m_child > 0 && ::waitpid(m_child, &status, 0) == m_child;
    m_child = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool copiesMayStartThreads()
{
    return !isEmulated();
}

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

ProgramBeside::ProgramBeside(const std::function<bool()>& work)
{
    // A copy would wait for the pool's threads, which it does not have.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(::pipe(m_go), 0);
    EXPECT_EQ(::pipe(m_done), 0);
    m_pid = ::fork();
    if (m_pid == 0) {
        // The copy shares the wake-up descriptor of our event loop, and may lose a wake-up of its
        // own to us; a timer keeps its loop turning.
        QTimer keepTurning;
        keepTurning.start(kTurnMilliseconds);
        char byte = 0;
        const bool succeeded = ::read(m_go[0], &byte, 1) == 1 && work();
        std::ignore = ::write(m_done[1], "d", 1);
        ::_exit(succeeded ? 0 : 1);
    }
}

ProgramBeside::~ProgramBeside()
{
    if (m_pid > 0)
        finish();
    for (const int fd : {m_go[0], m_go[1], m_done[0], m_done[1]})
        ::close(fd);
}

void ProgramBeside::go(int patienceMilliseconds)
{
    if (m_hasGone)
        return;
    m_hasGone = ::write(m_go[1], "g", 1) == 1;
    pollfd done{.fd = m_done[0], .events = POLLIN, .revents = 0};
    ::poll(&done, 1, patienceMilliseconds);
}

bool hasEnded(pid_t pid)
{
    siginfo_t ended{};
    return pid <= 0 ||
           ::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           ended.si_pid != 0;
}

bool ProgramBeside::waitUntil(const std::function<bool()>& holds) const
{
    while (!holds()) {
        if (hasEnded(m_pid))
            return holds();
        ::usleep(1000);
    }
    return true;
}

bool ProgramBeside::finish()
{
    if (m_pid <= 0)
        return false;
    go(0);
    int status = -1;
    while (::waitpid(static_cast<pid_t>(m_pid), &status, WNOHANG) == 0) {
        QCoreApplication::processEvents();
        ::usleep(1000);
    }
    m_pid = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int runAtOnce(const std::function<bool()>& first, const std::function<bool()>& second)
{
    int ready[2] = {};
    EXPECT_EQ(::pipe(ready), 0);
    // Qt paints with pool threads, which a child would lack and wait for in vain.
    QThreadPool::globalInstance()->waitForDone();
    QList<pid_t> children;
    for (const auto* caller : {&first, &second}) {
        const pid_t child = ::fork();
        if (child == 0) {
            // The children share the wake-up descriptor of the parent's event loop, so one may
            // take the other's wake-up; a timer keeps each loop turning.
            QTimer keepTurning;
            keepTurning.start(kTurnMilliseconds);
            ::close(ready[1]);
            char go = 0;
            // Both start when the parent closes its end.
            std::ignore = ::read(ready[0], &go, 1);
            ::_exit((*caller)() ? 0 : 1);
        }
        children += child;
    }
    ::close(ready[0]);
    ::close(ready[1]);
    int succeeded = 0;
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        succeeded += WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return succeeded;
}

} // namespace plix::test
