#include "tests/support/files.h"

#include "platform/base/unique_fd.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

void PrintTo(const QString& text, std::ostream* out)
{
    *out << (text.isNull() ? "<null>" : '"' + text.toStdString() + '"');
}

void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << testing::PrintToString(bytes.toStdString());
}

namespace plix::test {
namespace {

/// A file in memory that takes one of a child's streams.
struct Capture {
    uqx::UniqueFd file{::memfd_create("capture", MFD_CLOEXEC)};

    [[nodiscard]] QByteArray bytes() const
    {
        return contentOf(QString("/proc/self/fd/%1").arg(file.get()));
    }
};

/// The child's process identifier, or -1.
pid_t spawn(const QStringList& command, const posix_spawn_file_actions_t& actions)
{
    QByteArrayList words;
    for (const QString& word : command)
        words << word.toUtf8();
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t child = -1;
    return ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0 ? child
                                                                                         : -1;
}

} // namespace

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "cannot read " << qPrintable(path);
    return file.isOpen() ? file.readAll() : QByteArray();
}

struct stat statOf(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.toUtf8(), &status), 0) << "cannot examine " << qPrintable(path);
    return status;
}

QString asByteText(const QString& text)
{
    return QString::fromLatin1(text.toUtf8());
}

QString putFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
                file.write(bytes) == bytes.size() && file.flush())
        << "cannot write " << qPrintable(path);
    return path;
}

void letOthersThrough(const QString& path)
{
    for (QString up = QFileInfo(path).path(); up != "/" && !up.isEmpty();
         up = QFileInfo(up).path()) {
        struct stat status {};
        if (::stat(up.toUtf8(), &status) == 0)
            ::chmod(up.toUtf8(), (status.st_mode & 07777) | S_IXOTH);
    }
}

namespace {

// A lock file stays once made, empty and without meaning for the files beside it.
bool isLockFile(const QFileInfo& entry)
{
    const QString name = entry.fileName();
    return entry.isFile() && !entry.isSymLink() && name.startsWith('.') && name.endsWith(".lock") &&
           entry.size() == 0;
}

} // namespace

Snapshot snapshotOf(const QString& directory)
{
    Snapshot snapshot;
    QDirIterator entries(directory,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry = entries.nextFileInfo();
        if (isLockFile(entry))
            continue;
        QByteArray& content = snapshot[QDir(directory).relativeFilePath(entry.filePath())];
        if (entry.isSymLink())
            content = "-> " + entry.symLinkTarget().toUtf8();
        else if (entry.isDir())
            content = "<directory>";
        else if (entry.isFile())
            content = contentOf(entry.filePath());
    }
    return snapshot;
}

QStringList changesBetween(const Snapshot& before, const Snapshot& after)
{
    QStringList changes;
    for (const auto& [path, content] : before.asKeyValueRange()) {
        if (!after.contains(path))
            changes << "removed " + path;
        else if (after[path] != content)
            changes << "changed " + path;
    }
    for (const QString& path : after.keys()) {
        if (!before.contains(path))
            changes << "added " + path;
    }
    return changes;
}

QStringList commandFor(const QString& program)
{
    return QString(PLIX_EMULATOR).split('|', Qt::SkipEmptyParts) << program;
}

bool isEmulated()
{
    return !QString(PLIX_EMULATOR).isEmpty();
}

Ending runProgram(const QStringList& command, const QString& workingDirectory)
{
    const Capture output;
    const Capture errors;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, output.file.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, errors.file.get(), STDERR_FILENO);
    if (!workingDirectory.isEmpty())
        ::posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.toUtf8());
    const pid_t child = spawn(command, actions);
    ::posix_spawn_file_actions_destroy(&actions);

    int status = 0;
    const bool exited = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status);
    return {exited ? WEXITSTATUS(status) : -1, output.bytes(), errors.bytes()};
}

QByteArray outputOf(const QStringList& command, const QString& workingDirectory)
{
    const Ending ending = runProgram(command, workingDirectory);
    EXPECT_EQ(ending.exitCode, 0) << qPrintable(command.join(' ')) << ": " << ending.errors.data();
    return ending.output;
}

} // namespace plix::test
