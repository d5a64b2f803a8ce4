#pragma once

#include <QString>

#include <gtest/gtest.h>

#include <functional>

#include <sys/resource.h>

/// Disk faults and power cuts for code that knows nothing of them. The kernel reports each system
/// call that changes a file, whether the code makes it itself, through a library or in a child
/// process, and one of those calls is picked to go wrong. Counting `nth` up from 1 until no fault
/// strikes visits every such call in turn.
namespace plix::test {

/// Whether the kernel lets a process supervise its own system calls. Emulators do not.
bool canInjectFaults();

/// The first statement of each test, or fixture, that injects a fault.
#define SKIP_UNLESS_FAULTS_CAN_BE_INJECTED()                                                       \
    if (!plix::test::canInjectFaults())                                                            \
    GTEST_SKIP() << "system calls cannot be supervised here"

/// The call that went wrong, for failure messages; empty when the work made fewer calls.
using Fault = QString;

/// The file operations among which a fault is counted.
enum class Operations {
    Any,      ///< every one that changes a file, closing a file that was open for writing too
    Flushes,  ///< fsync and fdatasync of a written file or of a directory, and syncfs
    Removals, ///< unlink and rmdir in all their forms
};

/// Runs `work` and makes its nth file operation fail with an I/O error.
Fault failFileOperation(int nth, const std::function<void()>& work);

/// The same, counting only the operations of one kind.
Fault failFileOperationOf(Operations kind, int nth, const std::function<void()>& work);

/// The same, but the medium stays broken: the nth operation of that kind and every later one fail,
/// those that would undo the work too.
Fault failFileOperationsFrom(Operations kind, int nth, const std::function<void()>& work);

/// Runs `work` in a copy of this process, and kills the copy with all its children just before its
/// nth file operation. Only what reached the disk or a socket is left of it.
Fault cutPowerAtFileOperation(int nth, const std::function<void()>& work);

/// While it lives, no file grows beyond that many bytes: a write stops there and then fails. This
/// needs no supervision. It holds for the test's own output too, so assert after it has gone.
class FullDisk {
public:
    explicit FullDisk(rlim_t maxFileSize);
    ~FullDisk();
    Q_DISABLE_COPY_MOVE(FullDisk)

private:
    void (*m_usualHandler)(int);
    rlimit m_usualLimit{};
};

} // namespace plix::test
