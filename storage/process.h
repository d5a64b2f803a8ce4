#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

#include <sys/types.h>

/// External tools. A command is a program, looked up on the search path, and its arguments; each
/// reaches the child unchanged as UTF-8, and no shell sees them.
namespace plix {

using OutputConsumer = std::function<bool(QByteArrayView)>;

/// Where a child runs and where its output goes. By default it shares both with this process.
struct RunOptions {
    QString workingDirectory = {};
    /// A directory already opened, in place of `workingDirectory`, so that no link can divert it.
    int workingDirectoryFd = -1;
    /// Is handed the standard output piece by piece. Returning false fails the command.
    OutputConsumer consume = {};
    /// Drops the error output, and the standard output unless it is consumed.
    bool quiet = false;
};

/// Runs the command to its end and returns its raw wait status: that of exit code 127 when the
/// program cannot be executed, -1 when the command is empty, there is no child to wait for or its
/// output cannot be taken.
int runCommand(const QStringList& command, const RunOptions& options = {});

/// Whether the command ran and exited with 0.
[[nodiscard]] bool runTool(const QStringList& command, const RunOptions& options = {});

/// The same path in a form that no tool takes for an option, and tar not for a remote host.
QString asOperand(const QString& path);

/// The outcome of starting a command.
struct Child {
    pid_t pid = -1;  ///< the process to wait for, if there is one
    int status = -1; ///< otherwise the command's result, as runCommand() gives it

    [[nodiscard]] bool isRunning() const { return pid > 0; }
};

/// Starts the command where the options say, without copying this process's address space, and
/// leaves the waiting to the caller; an output consumer in the options is not used. A failure to
/// create the process is reported through `perror`.
Child startChild(const QStringList& command, const RunOptions& options = {});

} // namespace plix
