#include "engine/backups.h"

#include "engine/manager.h"
#include "package/byte_text.h"
#include "platform/base/beneath.h"
#include "platform/base/file_lock.h"
#include "platform/base/whole_file.h"
#include "storage/device_layout.h"
#include "storage/file_io.h"
#include "storage/index_file.h"
#include "storage/process.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

namespace plix {

QString backupOf(const QString& path)
{
    return path + kBackupSuffix;
}

namespace {

/// Between two file systems, mv copies. It works from the source's directory and reaches the
/// target's through this process's descriptor, so that neither end can be diverted by a link.
bool moveAcross(const uqx::Parent& from, const uqx::Parent& to)
{
    const QString target =
        QString("/proc/%1/fd/%2/").arg(::getpid()).arg(to.dir.get()) + pathFromBytes(to.name);
    // by path: mv works in the source's directory and reaches the target through a descriptor
    return runTool({"mv", "-f", "-T", "./" + pathFromBytes(from.name), target},
                   {.workingDirectoryFd = from.dir.get()});
}

/// Writes the backup as a new file with the original's owner and mode: it is moved back, since
/// that works on a full disk too. Whatever had the backup's name goes first, so that nothing of it,
/// a link or another user's file, is passed on.
bool writeBackup(const QString& backup, QByteArrayView bytes, const struct stat& original)
{
    if (!removeFile(backup))
        return false;
    const Replaced copied = uqx::writeFileLike(backup, bytes, original);
    // A backup that a power cut may lose must not be taken for one left by such a cut.
    if (copied == Replaced::Unflushed)
        removeFile(backup);
    return copied == Replaced::Yes;
}

} // namespace

Replaced movePath(const QString& from, const QString& to)
{
    const std::optional<uqx::Parent> source = uqx::openParent(from);
    const std::optional<uqx::Parent> target = source ? uqx::openParent(to) : std::nullopt;
    if (!target)
        return Replaced::No;
    const int sourceDir = source->dir.get();
    const int targetDir = target->dir.get();
    const bool moved =
        ::renameat(sourceDir, source->name.constData(), targetDir, target->name.constData()) == 0 ||
        (errno == EXDEV && moveAcross(*source, *target));
    if (!moved)
        return Replaced::No;
    // Only once both directories are on the medium is the move sure to outlast a power cut.
    const bool flushed = uqx::syncDirectory(targetDir) &&
                         (isSameFile(sourceDir, targetDir) || uqx::syncDirectory(sourceDir));
    return flushed ? Replaced::Yes : Replaced::Unflushed;
}

Replaced exchangePaths(const QString& first, const QString& second)
{
    const std::optional<uqx::Parent> one = uqx::openParent(first);
    const std::optional<uqx::Parent> other = one ? uqx::openParent(second) : std::nullopt;
    if (!other || !isSameFile(one->dir.get(), other->dir.get()) ||
        ::renameat2(one->dir.get(), one->name.constData(), other->dir.get(),
                    other->name.constData(), RENAME_EXCHANGE) != 0)
        return Replaced::No;
    return uqx::syncDirectory(one->dir.get()) ? Replaced::Yes : Replaced::Unflushed;
}

bool backUpFile(const QString& path, UndoLog& undo)
{
    if (isMissing(path)) {
        undo.add([path] { return removeFile(path); });
        return true;
    }

    // Backups are taken under the device's lock, so what is staged beside one is a cut-off
    // writer's.
    const uqx::FileLock lock(indexBeside(path));
    if (!lock.isHeld())
        return false;
    const QString backup = backupOf(path);
    uqx::removeStagedCopies(backup);
    const uqx::UniqueFd original = openRegularFile(path, Links::Refuse);
    struct stat status {};
    if (!original || ::fstat(original.get(), &status) != 0 || status.st_size > kMaxFileSize)
        return false;
    const std::optional<QByteArray> bytes = readUpTo(original.get(), status.st_size);
    if (!bytes || !writeBackup(backup, *bytes, status))
        return false;
    undo.add([path, backup] { return movePath(backup, path) == Replaced::Yes; });
    return true;
}

bool backUpDeviceFiles(J2ME_PLIX_Manager& manager, UndoLog& undo)
{
    manager.maxSuiteIdBackup = backupOf(manager.maxSuiteIdPath);
    manager.indexBackup = backupOf(manager.indexPath);
    return backUpFile(manager.maxSuiteIdPath, undo) && backUpFile(manager.indexPath, undo);
}

void discardDeviceBackups(AM_Global::Device device)
{
    if (!layoutOf(device))
        return;
    // Each transaction writes the index's backup anew: a large one leaves its room to the next.
    std::ignore = uqx::retireFile(backupOf(indexPathOf(device)));
    removeFile(backupOf(lastIdPathOf(device)));
}

} // namespace plix
