// Putting a suite's JAR, JAD and icons into its directory, and taking that back.

#include "engine/backups.h"
#include "engine/install_progress.h"
#include "engine/install_questions.h"
#include "engine/manager.h"
#include "engine/steps.h"
#include "engine/suite_facts.h"
#include "engine/suite_layout.h"
#include "package/byte_text.h"
#include "package/jar_reader.h"
#include "package/status.h"
#include "storage/devices.h"
#include "storage/file_io.h"
#include "storage/file_utils.h"
#include "storage/process.h"

#include <QFileInfo>

using namespace plix;

namespace {

/// Copies the source into the suite. A source that lies on the device already is taken over: it
/// loses its own name, but only once the install has succeeded, so that a power cut that undoes the
/// install does not take the user's download with it. It is copied all the same, never linked:
/// whoever may write the download, or still holds it open, must not reach the verified JAR through
/// a second name. A symbolic link is never placed: the suite would depend on a file elsewhere.
int place(const QString& source, const QString& destination, AM_Global::Device device,
          bool& takenOver)
{
    if (source.isEmpty())
        return Status::Ok;
    takenOver = source.startsWith(J2ME_PLIX_GetDeviceRoot(device)) &&
                !QFileInfo(source).isSymLink() && QFileInfo(source).isFile();
    // Everyone may write into the suite's directory, and cp would write through a link put there.
    return ioStatus(J2ME_PLIX_CopyFile(fileSystemBytes(source).constData(),
                                       fileSystemBytes(destination).constData()) == Status::Ok);
}

/// A source that was taken over keeps its name until the install has succeeded, so only the copy
/// in the suite goes.
bool dropPlacedCopy(const QString& destination, bool& moved)
{
    if (moved && removeFile(destination))
        moved = false;
    return !moved;
}

/// ln works in the directory that holds the link, reached by the walk, so that a link planted on
/// the way to it cannot put ours elsewhere. Everyone may write into that directory: whatever
/// someone put at the name, even a link to a directory, is no directory to make the link in.
int linkTo(const QString& source, const QString& destination)
{
    if (source.isEmpty())
        return Status::Ok;
    const std::optional<uqx::Parent> parent = parentOf(destination);
    // by path: ln works in the directory that the walk opened
    return ioStatus(parent && runTool({"ln", "-s", "-T", QFileInfo(source).absoluteFilePath(),
                                       "./" + pathFromBytes(parent->name)},
                                      {.workingDirectoryFd = parent->dir.get()}));
}

int extractIcon(const J2ME_PLIX_Manager& manager, const QString& icon, const QString& destination)
{
    if (icon.isEmpty())
        return Status::Ok;
    return J2ME_PLIX_JarReader(fileSystemBytes(manager.installedJarPath))
        .writeEntryToFile(iconEntryOf(icon), fileSystemBytes(destination));
}

SuiteIcons iconsToExtract(const J2ME_PLIX_Manager& manager, const J2ME_PLIX_MidletSuite& suite)
{
    return iconsWithinAllowance(manager.installedJarPath, iconsOf(suite));
}

int extractSuiteIcon(J2ME_PLIX_Manager& manager, const J2ME_PLIX_MidletSuite& suite)
{
    const QString icon = iconsToExtract(manager, suite).suite;
    if (!icon.isEmpty())
        manager.suiteIconPath = suiteIconFile(manager, icon);
    return extractIcon(manager, icon, manager.suiteIconPath);
}

int extractMidletIcons(const J2ME_PLIX_Manager& manager, const J2ME_PLIX_MidletSuite& suite)
{
    const SuiteIcons icons = iconsToExtract(manager, suite);
    for (qsizetype n = 0; const QString& icon : icons.midlets) {
        const QString destination = midletIconFile(manager, ++n, icon);
        if (const int status = extractIcon(manager, icon, destination); status != Status::Ok)
            return status;
    }
    return Status::Ok;
}

} // namespace

int J2ME_PLIX_Manager::newInstall(J2ME_PLIX_MidletSuite& suite, UProgressDlg* dlg, bool showUi,
                                  bool updating)
{
    const InstallProgress progress(
        dlg, showUi,
        cancelQuestion(suite, updating ? Cancelling::UpdatePlacement : Cancelling::Install));
    jarMoved = false;
    jadMoved = false;
    return inOrder({
        [&] { return genInstallPath(); },
        [&] { return progress.pass(Milestone::DirectoriesMade); },
        [&] { return place(jarPath, installedJarPath, targetDevice, jarMoved); },
        [&] { return progress.pass(Milestone::JarPlaced); },
        [&] { return place(jadPath, installedJadPath, targetDevice, jadMoved); },
        [&] { return progress.pass(Milestone::JadPlaced); },
        [&] { return progress.pass(Milestone::IconsChosen); },
        [&] { return extractSuiteIcon(*this, suite); },
        [&] { return progress.pass(Milestone::SuiteIconExtracted); },
        [&] { return extractMidletIcons(*this, suite); },
    });
}

int J2ME_PLIX_Manager::newPreload(J2ME_PLIX_MidletSuite& suite)
{
    return inOrder({
        [&] { return genPreloadPath(); },
        [&] { return linkTo(jarPath, installedJarPath); },
        [&] { return linkTo(jadPath, installedJadPath); },
        [&] { return extractSuiteIcon(*this, suite); },
        [&] { return extractMidletIcons(*this, suite); },
    });
}

int J2ME_PLIX_Manager::cancelMove()
{
    return ioStatus(dropPlacedCopy(installedJarPath, jarMoved) &&
                    dropPlacedCopy(installedJadPath, jadMoved));
}

int J2ME_PLIX_Manager::restoreBackup()
{
    // A fresh install has no old version, but its new suite home goes all the same.
    const bool isRemoved = removeSuiteDirectory(suiteDir);
    if (!oldSuiteDirBackup.endsWith(kBackupSuffix))
        return Status::IoError;
    const QString home = oldSuiteDirBackup.chopped(kBackupSuffix.size());
    if (isRemoved || suiteDir != home)
        return ioStatus(movePath(oldSuiteDirBackup, home) == Replaced::Yes);
    // A new version that cannot be removed trades places with the old one, which so comes back
    // whole; it is then a backup, which the next transaction removes.
    const bool exchanged = exchangePaths(home, oldSuiteDirBackup) == Replaced::Yes;
    if (exchanged)
        removeSuiteDirectory(oldSuiteDirBackup);
    return ioStatus(exchanged);
}
