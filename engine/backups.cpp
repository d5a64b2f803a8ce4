#include "engine/backups.h"

#include "engine/manager.h"
#include "storage/device_layout.h"
#include "storage/file_io.h"
#include "storage/process.h"

#include <QFile>

#include <optional>

namespace plix {

QString backupOf(const QString& path)
{
    return path + kBackupSuffix;
}

bool movePath(const QString& from, const QString& to)
{
    return runTool({"mv", "-f", "-T", asOperand(from), asOperand(to)});
}

bool backUpFile(const QString& path, UndoLog& undo)
{
    if (isMissing(path)) {
        undo.add([path] { return removeFile(path); });
        return true;
    }

    const QString backup = backupOf(path);
    const std::optional<QByteArray> bytes = readForRewrite(path);
    if (!bytes || !replaceFile(backup, *bytes))
        return false;

    // The backup is moved back, since that works on a full disk too, and so needs the same mode.
    QFile::setPermissions(backup, QFile::permissions(path));
    undo.add([path, backup] { return movePath(backup, path); });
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
    removeFile(backupOf(indexPathOf(device)));
    removeFile(backupOf(lastIdPathOf(device)));
}

} // namespace plix
