#include "storage/process.h"

#include "package/byte_text.h"
#include "platform/base/unique_fd.h"
#include "storage/file_io.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plix {

namespace {

constexpr int kNoStatus = -1;
constexpr int kNoOutput = -1;
constexpr int kCannotExecute = W_EXITCODE(127, 0);
constexpr qsizetype kPipeChunk = qsizetype{64} * 1024;

/// Keeps the host program from reaping our child, by a handler or by ignoring the signal.
class DefaultChildSignal {
public:
    DefaultChildSignal()
    {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        ::sigaction(SIGCHLD, &action, &m_previous);
    }
    ~DefaultChildSignal() { ::sigaction(SIGCHLD, &m_previous, nullptr); }
    Q_DISABLE_COPY_MOVE(DefaultChildSignal)

private:
    struct sigaction m_previous {};
};

/// What a child does between its creation and the start of the program.
class ChildSetup {
public:
    ChildSetup() { ::posix_spawn_file_actions_init(&m_actions); }
    ~ChildSetup() { ::posix_spawn_file_actions_destroy(&m_actions); }
    Q_DISABLE_COPY_MOVE(ChildSetup)

    /// Returns an error number, as `posix_spawn` does.
    int arrange(const RunOptions& options, int output)
    {
        int error = 0;
        if (output != kNoOutput)
            error = ::posix_spawn_file_actions_adddup2(&m_actions, output, STDOUT_FILENO);
        else if (options.quiet)
            error = silence(STDOUT_FILENO);
        if (!error && options.quiet)
            error = silence(STDERR_FILENO);
        if (!error && options.workingDirectoryFd >= 0) {
            error = ::posix_spawn_file_actions_addfchdir_np(&m_actions, options.workingDirectoryFd);
        } else if (!error && !options.workingDirectory.isEmpty()) {
            error = ::posix_spawn_file_actions_addchdir_np(
                &m_actions, fileSystemBytes(options.workingDirectory).constData());
        }
        return error;
    }

    [[nodiscard]] const posix_spawn_file_actions_t* actions() const { return &m_actions; }

private:
    int silence(int fd)
    {
        return ::posix_spawn_file_actions_addopen(&m_actions, fd, "/dev/null", O_WRONLY, 0);
    }

    posix_spawn_file_actions_t m_actions{};
};

// A zero byte would cut an argument short, and the child would work on another file.
bool isRunnable(const QStringList& command)
{
    return !command.isEmpty() && !command.first().isEmpty() &&
           std::ranges::none_of(command, [](const QString& word) { return word.contains(u'\0'); });
}

Child spawn(const QStringList& command, const RunOptions& options, int output = kNoOutput)
{
    if (!isRunnable(command))
        return {};

    std::vector<QByteArray> words;
    for (const QString& word : command)
        words.push_back(fileSystemBytes(word));
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    ChildSetup setup;
    pid_t pid = -1;
    int error = setup.arrange(options, output);
    if (!error)
        error = ::posix_spawnp(&pid, argv.front(), setup.actions(), nullptr, argv.data(), environ);
    if (!error)
        return {.pid = pid};

    // One error number covers both steps; these two mean that there never was a process.
    if (error != EAGAIN && error != ENOMEM)
        return {.status = kCannotExecute};
    errno = error;
    std::perror("statusSystem fork error:");
    return {};
}

int waitFor(const Child& child)
{
    if (!child.isRunning())
        return child.status;
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0) {
        if (errno != EINTR)
            return kNoStatus;
    }
    return status;
}

bool drain(int fd, const OutputConsumer& consume)
{
    while (const auto chunk = readUpTo(fd, kPipeChunk)) {
        if (chunk->isEmpty())
            return true;
        if (!consume(*chunk))
            break;
    }
    return false;
}

int runIntoPipe(const QStringList& command, const RunOptions& options)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return kNoStatus;
    uqx::UniqueFd readEnd(ends[0]);
    uqx::UniqueFd writeEnd(ends[1]);

    const Child child = spawn(command, options, writeEnd.get());
    writeEnd.close();
    const bool drained = drain(readEnd.get(), options.consume);
    readEnd.close(); // ends a child that still has something to say
    const int status = waitFor(child);
    return drained ? status : kNoStatus;
}

} // namespace

int runCommand(const QStringList& command, const RunOptions& options)
{
    const DefaultChildSignal childSignal;
    return options.consume ? runIntoPipe(command, options) : waitFor(spawn(command, options));
}

bool runTool(const QStringList& command, const RunOptions& options)
{
    return runCommand(command, options) == 0;
}

QString asOperand(const QString& path)
{
    // tar sees a host only in a colon that comes before the first slash. The empty path names
    // nothing and must not become the current directory.
    return path.isEmpty() || path.startsWith('/') ? path : "./" + path;
}

Child startChild(const QStringList& command, const RunOptions& options)
{
    return spawn(command, options);
}

} // namespace plix
