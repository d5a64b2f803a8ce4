#include "tests/support/fault_injection.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" __attribute__((weak, visibility("default"))) void __lsan_do_leak_check();

namespace plix::test {

namespace {

/// When a system call counts as a file operation.
enum class Counts {
    Always,
    IfOpeningToWrite, ///< `argument` holds the open flags
    IfOnWrittenFile,  ///< `argument` is a descriptor
    IfClosingWrittenFile,
    IfFlushingWrittenFile, ///< or, among the flushes alone, a directory
};

struct SystemCall {
    int number;
    const char* name;
    Counts counts = Counts::Always;
    int argument = 0;
    Operations kind = Operations::Any; ///< the narrower kind that it belongs to, if any
};

constexpr SystemCall kSystemCalls[] = {
    {SYS_openat, "open", Counts::IfOpeningToWrite, 2},
    {SYS_write, "write", Counts::IfOnWrittenFile},
    {SYS_writev, "writev", Counts::IfOnWrittenFile},
    {SYS_pwrite64, "pwrite", Counts::IfOnWrittenFile},
    {SYS_sendfile, "sendfile", Counts::IfOnWrittenFile},
    {SYS_copy_file_range, "copy_file_range", Counts::IfOnWrittenFile, 2},
    {SYS_ftruncate, "ftruncate", Counts::IfOnWrittenFile},
    {SYS_fsync, "fsync", Counts::IfFlushingWrittenFile, 0, Operations::Flushes},
    {SYS_fdatasync, "fdatasync", Counts::IfFlushingWrittenFile, 0, Operations::Flushes},
    {SYS_syncfs, "syncfs", Counts::Always, 0, Operations::Flushes},
    {SYS_close, "close", Counts::IfClosingWrittenFile},
    {SYS_mkdirat, "mkdirat"},
    {SYS_unlinkat, "unlinkat", Counts::Always, 0, Operations::Removals},
    {SYS_renameat2, "renameat2"},
    {SYS_linkat, "linkat"},
    {SYS_symlinkat, "symlinkat"},
#ifdef SYS_mkdir // newer architectures have only the calls above
    {SYS_mkdir, "mkdir"},
    {SYS_rmdir, "rmdir", Counts::Always, 0, Operations::Removals},
    {SYS_unlink, "unlink", Counts::Always, 0, Operations::Removals},
    {SYS_rename, "rename"},
    {SYS_renameat, "renameat"},
    {SYS_link, "link"},
    {SYS_symlink, "symlink"},
#endif
};

/// What a descriptor of the process stands for.
struct Descriptor {
    bool isWrittenFile = false;
    bool isDirectory = false;
};

Descriptor descriptorOf(pid_t process, std::uint64_t argument)
{
    const int fd = static_cast<int>(argument);
    char link[sizeof "/proc/4294967295/fd/-2147483648" + 1];
    std::snprintf(link, sizeof link, "/proc/%d/fd/%d", process, fd);
    struct stat file = {};
    struct stat access = {}; // the mode of the link itself shows how the file was opened
    if (fd <= STDERR_FILENO || stat(link, &file) != 0)
        return {};
    return {.isWrittenFile = S_ISREG(file.st_mode) && lstat(link, &access) == 0 &&
                             (access.st_mode & S_IWUSR) != 0,
            .isDirectory = S_ISDIR(file.st_mode)};
}

bool isWrittenFile(pid_t process, std::uint64_t argument)
{
    return descriptorOf(process, argument).isWrittenFile;
}

constexpr sock_filter kAllow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
constexpr sock_filter kReport = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF);

/// A report is slow, so the kernel itself passes over the many files that are opened for reading.
std::vector<sock_filter> verdictOn(const SystemCall& call)
{
    if (call.counts != Counts::IfOpeningToWrite)
        return {kReport};
    const auto flags = static_cast<std::uint32_t>(offsetof(seccomp_data, args) +
                                                  call.argument * sizeof(std::uint64_t));
    return {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flags),
            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_ACCMODE, 0, 1), kReport, kAllow};
}

/// Has the kernel report the calls of this thread and its future children to the descriptor
/// returned. There is no way back.
int reportSystemCalls()
{
    std::vector<sock_filter> filter{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (const SystemCall& call : kSystemCalls) {
        const std::vector<sock_filter> verdict = verdictOn(call);
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(call.number), 0,
                                  static_cast<std::uint8_t>(verdict.size())));
        filter.insert(filter.end(), verdict.begin(), verdict.end());
    }
    filter.push_back(kAllow);

    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    return static_cast<int>(
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
}

/// LeakSanitizer stops every thread, the supervisor too, and then opens files: on a supervised
/// thread it would wait for ever. So its one check at exit is made from a thread started now.
void moveLeakCheckToFreeThread()
{
    if (!__lsan_do_leak_check)
        return;
    static std::promise<void> exiting;
    static std::thread checker([] {
        exiting.get_future().wait();
        __lsan_do_leak_check();
    });
    std::atexit([] {
        exiting.set_value();
        checker.join();
    });
}

/// Answers the reported calls from a thread of its own, for the rest of the process's life.
class Supervisor {
public:
    enum class Effect { IoError, PowerCut };

    static Supervisor& instance()
    {
        static auto* const supervisor = new Supervisor;
        return *supervisor;
    }

    [[nodiscard]] bool isWorking() const { return m_listener >= 0; }

    Fault strike(int nth, Effect effect, const std::function<void()>& work,
                 Operations among = Operations::Any, bool staysBroken = false)
    {
        m_effect = effect;
        m_among = among;
        m_staysBroken = staysBroken;
        m_struck = nullptr;
        m_countdown = nth;
        work();
        m_countdown = 0;
        m_staysBroken = false;
        const char* const name = m_struck;
        return name ? QString("operation %1 (%2)").arg(nth).arg(name) : Fault();
    }

private:
    Supervisor()
    {
        moveLeakCheckToFreeThread();
        // The thread starts first so that it is not supervised itself.
        std::promise<int> listener;
        std::thread([this, fd = listener.get_future()]() mutable { serve(fd.get()); }).detach();
        m_listener = reportSystemCalls();
        listener.set_value(m_listener);
    }

    void serve(int listener)
    {
        // From Linux 6.6 on, caller and supervisor can save time by sharing one processor.
        constexpr unsigned long kSetFlags = SECCOMP_IOW(4, __u64);
        constexpr unsigned long kWakeSynchronously = 1;
        ioctl(listener, kSetFlags, kWakeSynchronously);

        while (listener >= 0) {
            seccomp_notif request = {};
            if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0)
                continue;
            seccomp_notif_resp response = {request.id, 0, 0, SECCOMP_USER_NOTIF_FLAG_CONTINUE};
            if (strikes(request))
                response = {request.id, 0, -EIO, 0};
            ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
        }
    }

    bool strikes(const seccomp_notif& request)
    {
        const auto process = static_cast<pid_t>(request.pid);
        const SystemCall& call = *std::ranges::find(kSystemCalls, request.data.nr, //
                                                    &SystemCall::number);
        // A medium that stays broken fails every operation after the first fault too.
        const bool broken = m_staysBroken && m_struck;
        if ((!broken && m_countdown <= 0) ||
            !counts(call, process, request.data.args[call.argument]) ||
            (!broken && --m_countdown > 0))
            return false;
        if (broken)
            return true;

        m_struck = call.name;
        if (m_effect == Effect::PowerCut)
            kill(-getpgid(process), SIGKILL);
        return true;
    }

    [[nodiscard]] bool counts(const SystemCall& call, pid_t process, std::uint64_t argument) const
    {
        if (isBystander(process) || (m_among != Operations::Any && call.kind != m_among))
            return false;
        switch (call.counts) {
        case Counts::Always:
        case Counts::IfOpeningToWrite: // no other opening is reported
            return true;
        case Counts::IfOnWrittenFile:
            return isWrittenFile(process, argument);
        case Counts::IfClosingWrittenFile:
            return m_effect == Effect::IoError && isWrittenFile(process, argument);
        case Counts::IfFlushingWrittenFile: {
            // A directory's flush is counted only where flushes are asked for, so that the
            // loops over all operations do not grow by every flush of a rename.
            const Descriptor flushed = descriptorOf(process, argument);
            return flushed.isWrittenFile || (m_among == Operations::Flushes && flushed.isDirectory);
        }
        }
        return false;
    }

    /// Threads that play the phone's other programs are supervised too, but left in peace.
    [[nodiscard]] bool isBystander(pid_t thread) const
    {
        if (m_effect == Effect::PowerCut)
            return getpgid(thread) == getpgrp();
        return thread != getpid() && tgkill(getpid(), thread, 0) == 0;
    }

    int m_listener = -1;
    std::atomic<Effect> m_effect = Effect::IoError;
    std::atomic<Operations> m_among = Operations::Any;
    std::atomic<int> m_countdown = 0;
    std::atomic<bool> m_staysBroken = false;
    std::atomic<const char*> m_struck = nullptr;
};

void runInOwnProcessGroup(const std::function<void()>& work)
{
    // Orphans become our children, so that none outlives this call.
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    // Qt paints with pool threads, which the child would lack and wait for in vain.
    QThreadPool::globalInstance()->waitForDone();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setpgid(0, 0);
        work();
        _exit(0);
    }

    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(status == 0 || WTERMSIG(status) == SIGKILL) << "crashed, wait status " << status;
    while (waitpid(-child, nullptr, 0) > 0) {
    }
}

} // namespace

bool canInjectFaults()
{
    return Supervisor::instance().isWorking();
}

Fault failFileOperation(int nth, const std::function<void()>& work)
{
    return failFileOperationOf(Operations::Any, nth, work);
}

Fault failFileOperationOf(Operations kind, int nth, const std::function<void()>& work)
{
    return Supervisor::instance().strike(nth, Supervisor::Effect::IoError, work, kind);
}

Fault failFileOperationsFrom(Operations kind, int nth, const std::function<void()>& work)
{
    return Supervisor::instance().strike(nth, Supervisor::Effect::IoError, work, kind, true);
}

Fault cutPowerAtFileOperation(int nth, const std::function<void()>& work)
{
    return Supervisor::instance().strike(nth, Supervisor::Effect::PowerCut,
                                         [&] { runInOwnProcessGroup(work); });
}

FullDisk::FullDisk(rlim_t maxFileSize) : m_usualHandler(std::signal(SIGXFSZ, SIG_IGN))
{
    ::getrlimit(RLIMIT_FSIZE, &m_usualLimit);
    const rlimit tight{maxFileSize, m_usualLimit.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &tight);
}

FullDisk::~FullDisk()
{
    ::setrlimit(RLIMIT_FSIZE, &m_usualLimit);
    std::signal(SIGXFSZ, m_usualHandler);
}

} // namespace plix::test
