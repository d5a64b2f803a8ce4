#pragma once

#include <QtGlobal>

#include <gtest/gtest.h>

#include <functional>

#include <sys/types.h>
#include <unistd.h>

namespace plix::test {

/// What a piece of work gave in a copy of this process.
struct ChildRun {
    int result;        ///< what `work` returned; INT_MIN when the copy died first
    qint64 grownBytes; ///< how far the copy's resident memory ever rose above where it started
};

/// Whether a copy of this process may start threads of its own. qemu-arm 7 aborts a copy of a
/// process with threads, such as ours with its push registry, when the copy starts one, as Qt does
/// to paint the progress of a move.
bool copiesMayStartThreads();

/// The first statement of each test, or fixture, whose copies of this process start threads.
#define SKIP_UNLESS_COPIES_MAY_START_THREADS()                                                     \
    if (!plix::test::copiesMayStartThreads())                                                      \
    GTEST_SKIP() << "the emulator cannot start a thread in a copy of this process"

/// The first statement of each test that plays another user of the phone.
#define SKIP_UNLESS_ROOT()                                                                         \
    if (::geteuid() != 0)                                                                          \
    GTEST_SKIP() << "only root can act as another user"

/// Whether the child `pid` has ended, or is none, without reaping it.
bool hasEnded(pid_t pid);

/// Runs `work` in a copy of this process, which starts with the memory that this one has resident
/// and measures its own peak from there. What the copy writes to files stays; what it changes in
/// memory goes with it.
ChildRun runInChild(const std::function<int()>& work);

/// Whether `attempt` succeeds in a copy of this process that acts as that user and group alone, as
/// another program of the phone would.
bool succeedsAs(uid_t user, gid_t group, const std::function<bool()>& attempt);

/// Another user's program: a copy of this process that acts as the user, in a group of that number,
/// runs `work` once and ends, or is stopped when this object goes. The copy is made from a process
/// that may have threads, so `work` only puts paths together and makes system calls.
class ProgramOfAnotherUser {
public:
    ProgramOfAnotherUser(uid_t user, const std::function<void()>& work);
    ~ProgramOfAnotherUser();
    ProgramOfAnotherUser(const ProgramOfAnotherUser&) = delete;
    ProgramOfAnotherUser& operator=(const ProgramOfAnotherUser&) = delete;

    [[nodiscard]] bool isRunning() const { return m_child > 0; }
    /// Waits for the work to end; true when it ran to its end.
    bool finish();

private:
    pid_t m_child = -1;
};

/// Runs both pieces of work at once, each in a copy of this process as a program of the phone of
/// its own, and gives how many succeeded.
int runAtOnce(const std::function<bool()>& first, const std::function<bool()>& second);

/// Another program of the phone, played by a copy of this process that is made at once and waits
/// for go() before it runs `work`, which gives whether it succeeded.
class ProgramBeside {
public:
    explicit ProgramBeside(const std::function<bool()>& work);
    ~ProgramBeside();
    ProgramBeside(const ProgramBeside&) = delete;
    ProgramBeside& operator=(const ProgramBeside&) = delete;

    /// Lets the other program run, and waits until its work is done, at most
    /// `patienceMilliseconds`: it may be waiting for us.
    void go(int patienceMilliseconds);
    [[nodiscard]] bool hasGone() const { return m_hasGone; }
    /// Waits, however long it takes, until `holds` gives true or the program has ended, such as
    /// for a lock that it takes. Gives what `holds` gave last.
    bool waitUntil(const std::function<bool()>& holds) const;
    /// Lets it run if it has not yet, and waits for it to end while our own events turn, as it may
    /// wait for our listeners. True when its work succeeded.
    bool finish();

private:
    int m_go[2] = {-1, -1};
    int m_done[2] = {-1, -1};
    qint64 m_pid = -1;
    bool m_hasGone = false;
};

} // namespace plix::test
