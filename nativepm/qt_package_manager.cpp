#include "nativepm/qt_package_manager.h"

#include "engine/install_dialog.h"
#include "javapm/app_database.h"
#include "javapm/app_registration.h"
#include "nativepm/app_registry.h"
#include "nativepm/desktop_entry.h"
#include "nativepm/dialog_adapters.h"
#include "nativepm/mime_registry.h"
#include "nativepm/pending_work.h"
#include "nativepm/placement.h"
#include "nativepm/uninstall_confirm_dialog.h"
#include "package/byte_text.h"
#include "platform/am/am_mutex.h"
#include "platform/am/registry_manager.h"
#include "platform/base/file_lock.h"
#include "platform/base/whole_file.h"
#include "platform/setup/setup_utility.h"
#include "platform/toolkit/icon_reader.h"
#include "storage/file_io.h"
#include "storage/saturate.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <optional>
#include <tuple>

using namespace plix;

namespace {

constexpr int kNativeInstallSwitch = 162;

/// How far the progress bar stands once each piece of work is done.
namespace Step {
constexpr int Started = 1;
constexpr int Prepared = 2;
constexpr int Done = 10;
// An install
constexpr int Unpacked = 4;
constexpr int Examined = 5;
constexpr int Registered = 6;
constexpr int InMenu = 7;
constexpr int CleanedUp = 9;
// An uninstall
constexpr int FilesRemoved = 5;
constexpr int OutOfMenu = 7;
constexpr int Unregistered = 8;
} // namespace Step

struct Location {
    AM_Global::Device device;
    QString folder;
};

bool nativeInstallsAreOn()
{
    int on = 0;
    SETUP_Utility::getFlexBit(kNativeInstallSwitch, &on);
    return on != 0;
}

QString installingTitle()
{
    return AM_QtPackageManager::tr("TXT_RID_CONTENT_ICON_INSTALLING", "Installing...");
}

/// The progress dialog is made with a finer bar, then set to count the steps of an operation.
constexpr int kProgressDialogSteps = 200;

std::unique_ptr<AM_ProgressDlgInterface> makeProgressDialog()
{
    auto dialog = std::make_unique<AM_ProgressDlgImpl>(
        installingTitle(), QString(), QString(), kProgressDialogSteps, nullptr, nullptr, true, 0);
    dialog->setAutoReset(true);
    dialog->setProgressTotalStep(Step::Done);
    dialog->setProgress(0);
    return dialog;
}

std::optional<Location> askForLocation(const QString& packageFile)
{
    AM_InstallDlg chooser(AM_InstallDlg::NativePackage, packageFile,
                          saturated<int>(QFileInfo(packageFile).size()));
    if (chooser.exec() == QDialog::Rejected)
        return std::nullopt;
    return Location{static_cast<AM_Global::Device>(chooser.getDevice()), chooser.getGroup()};
}

QString makeUniqueInstallDirName(const QString& base, AM_Global::Device device)
{
    return freeNameIn(AM_Global::getInstalledQtDir(device), base, registeredDirectories(device));
}

/// Whether the name stands for one entry of a directory, and not for the directory or another one.
bool isEntryName(const QString& name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') &&
           !name.contains(QChar::Null);
}

/// The device's installed applications, reached without a link on the way: on a memory card, a
/// link could lead to any directory of the phone.
uqx::UniqueFd openAppsDirectory(AM_Global::Device device)
{
    return uqx::openDirectory(AM_Global::getInstalledQtDir(device));
}

/// Whether something that is no directory of its own stands where the applications would be.
bool appsLieBehindLink(AM_Global::Device device)
{
    return !openAppsDirectory(device) && !isMissing(AM_Global::getInstalledQtDir(device));
}

/// True when nothing of that name is left among the device's applications.
bool removeAppDirectory(AM_Global::Device device, const QString& name)
{
    if (!isEntryName(name))
        return false;
    const uqx::UniqueFd apps = openAppsDirectory(device);
    if (!apps)
        return isMissing(AM_Global::getInstalledQtDir(device));
    return uqx::removeIn(apps.get(), fileSystemBytes(name).constData());
}

/// The devices whose applications the application manager lists.
constexpr AM_Global::Device kAppDevices[] = {AM_Global::Phone, AM_Global::Card1};

QUuid uuidOf(const QString& appKey)
{
    return QUuid::fromString('{' + appKey + '}');
}

/// Also true when the menu cannot be read.
bool isInMenu(const QString& appKey)
{
    return !uqx::loadFile(MainMenu::path()) ||
           !AM_RegistryManager().getAppParentFolderUid(appKey).isNull();
}

/// Whether nothing is left of the application: no directory, group, MIME entry or menu item.
bool isGone(const PendingApp& app)
{
    return isMissing(AM_Global::getInstalledQtDir(app.device) + '/' + app.directory) &&
           !isInAppRegistry(app.device, app.appKey) && !isInMimeRegistry(uuidOf(app.appKey)) &&
           !isInMenu(app.appKey);
}

/// Takes away whatever is left of the application, and its note once nothing is. True then.
///
/// A directory that another application claims is not taken: the card may have been changed since
/// the note was written, or a name whose note could not be cleared may have been given again. The
/// note then waits, for the card that the work was cut on.
bool takeAway(const PendingApp& app)
{
    if (!isDirectoryOfAnother(app.device, app.directory, app.appKey))
        removeAppDirectory(app.device, app.directory);
    removeFromMimeRegistry(uuidOf(app.appKey));
    AM_RegistryManager().removeAppFromMainMenu(app.appKey, true);
    return isGone(app) && clearPendingWork(app);
}

/// The note of a cut install or uninstall names an application that was never reported installed,
/// or that the user chose to remove: either is taken away whole. An application without a note is
/// left as it is, in a menu folder or not. A card that is out keeps its note for later.
void settleInterruptedWork()
{
    for (const AM_Global::Device device : kAppDevices) {
        if (!AM_InstallDlg::deviceMounted(device))
            continue;
        for (const PendingApp& app : pendingWork(device))
            takeAway(app);
    }
}

/// Native installs and uninstalls of all programs take turns under one lock, held from the settling
/// of cut work to the last registry change: an application that another program is still putting
/// in place looks just like one that a cut left without its directory.
QString nativeWorkLockPath()
{
    return AM_Global::getInstalledQtDir(AM_Global::Phone);
}

} // namespace

AM_QtPackageManager::AM_QtPackageManager()
    : AM_PackageManager(nullptr, nullptr), m_progress(makeProgressDialog())
{}

AM_QtPackageManager::~AM_QtPackageManager() = default;

bool AM_QtPackageManager::install(const QString& packageFile, AM_Global::Device /*device*/)
{
    if (!nativeInstallsAreOn())
        return true;
    uqx::BusyLock lock;
    if (!lock)
        return false;
    const std::optional<Location> location = askForLocation(packageFile);
    if (!location)
        return true;
    m_device = location->device;
    if (!checkDeviceSpace(packageFile))
        return false;

    showProgress(installingTitle());
    QString appKey;
    bool installed = false;
    if (const uqx::FileLock work(nativeWorkLockPath()); work.isHeld()) {
        settleInterruptedWork();
        installed = unpackAndRegister(packageFile, location->folder, appKey);
        // Two programs' packages unpack into the same place, so it is cleaned only in our turn.
        cleanInstallTmpDir();
    }
    advanceTo(Step::CleanedUp);
    notifyUpdateHomeViews();
    lock.release();
    advanceTo(Step::Done);
    m_progress->hide();

    if (!installed) {
        reportFailedInstall();
        return false;
    }
    notifyInstalled(m_device, appKey, location->folder);
    AM_Global::installCompleteMessageBox();
    return true;
}

bool AM_QtPackageManager::unpackAndRegister(const QString& packageFile, const QString& folder,
                                            QString& appKey)
{
    if (!cleanInstallTmpDir())
        return false;
    const LeftoverSweeper sweeper(AM_Global::getInstalledQtTmpDir(m_device));
    advanceTo(Step::Prepared);
    if (!unpackage(packageFile) || !sweeper.hasGainedOneEntry())
        return false;
    advanceTo(Step::Unpacked);
    if (!modifyDatabase(packageFile, folder, appKey))
        return false;
    advanceTo(Step::InMenu);
    return true;
}

bool AM_QtPackageManager::modifyDatabase(const QString& packageFile, const QString& folder,
                                         QString& appKey)
{
    appKey = QString();
    const QString packageName = getPackageDirName();
    if (packageName.isEmpty() || appsLieBehindLink(m_device))
        return false;
    const QString unpacked = AM_Global::getInstalledQtTmpDir(m_device) + '/' + packageName;
    const std::optional<DesktopEntry> entry = adoptDesktopEntry(unpacked, m_domain);
    if (!entry)
        return false;
    const NativeApp app{.uuid = createUuid(),
                        .entry = *entry,
                        .directory = makeUniqueInstallDirName(packageName, m_device),
                        .packageFile = packageFile,
                        .installDate = getInstallDate(),
                        .sizeInBytes = AM_Global::getDirSize(unpacked)};
    advanceTo(Step::Examined);

    const PendingApp pending{m_device, appKeyOf(app.uuid), app.directory};
    if (!notePendingWork(pending))
        return false;
    // Until its note is gone the application may be taken away, so it is not installed before.
    if (!placeAndRegister(app, unpacked, folder) || !clearPendingWork(pending)) {
        takeAway(pending);
        return false;
    }
    appKey = pending.appKey;
    advanceTo(Step::InMenu);
    return true;
}

bool AM_QtPackageManager::placeAndRegister(const NativeApp& app, const QString& unpacked,
                                           const QString& folder)
{
    if (!addToAppRegistry(m_device, app))
        return false;
    advanceTo(Step::Registered);
    if (!addToMimeRegistry(app.uuid, app.entry.mimeType))
        return false;
    AM_RegistryManager::changeFileAttr(unpacked + '/' + app.entry.exec);
    return moveDirectoryDurably(unpacked,
                                AM_Global::getInstalledQtDir(m_device) + '/' + app.directory) &&
           addAppToMainMenu(appKeyOf(app.uuid), folder, kEndOfFolder);
}

void AM_QtPackageManager::reportFailedInstall()
{
    MessageBox(RES_ICON_Reader::getIcon("Dialog_Error.gif", true),
               tr("TXT_RID_CONTENT_ICON_INSTALLATION_FAILED_PACKAGE_INVALID",
                  "Installation failed. Package invalid."),
               tr("TXT_RID_D2BUTTON_OK", "OK"), {}, {}, {});
}

bool AM_QtPackageManager::uninstall(const AM_AppLnk& app)
{
    if (AM_UninstallConfirmDlg(app.getName(), app.getSize()).exec() == QDialog::Rejected)
        return true;

    showProgress(tr("TXT_RID_CONTENT_ICON_UNINSTALLING", "Uninstalling..."));
    bool removed = false;
    if (const uqx::FileLock work(nativeWorkLockPath()); work.isHeld()) {
        settleInterruptedWork();
        removed = removeApplication(app);
    }
    m_progress->hide();

    if (removed)
        AM_Global::uninstallCompleteMessageBox();
    else
        AM_Global::uninstallFailedMessageBox();
    return removed;
}

bool AM_QtPackageManager::removeApplication(const AM_AppLnk& app)
{
    advanceTo(Step::Prepared);
    const PendingApp pending{app.getDevice(), app.getAppKey(), app.getDirectory()};
    if (!isEntryName(pending.directory) || appsLieBehindLink(pending.device))
        return false;
    // A phone too full for the note is what an uninstall is there to free, so it goes on without
    // one: a cut then leaves what is left as it stands.
    std::ignore = notePendingWork(pending);
    if (!removeAppDirectory(pending.device, pending.directory)) {
        // Still listed, it can be uninstalled again.
        clearPendingWork(pending);
        return false;
    }
    advanceTo(Step::FilesRemoved);
    uninstallModifyDatabase(app);
    // What the user hears follows from what is left, not from which step reported an error; what
    // is left is taken away by the next native install or uninstall.
    if (!isGone(pending))
        return false;
    clearPendingWork(pending);
    advanceTo(Step::Unregistered);
    notifyUpdateHomeViews();
    advanceTo(Step::Done);
    return true;
}

bool AM_QtPackageManager::uninstallModifyDatabase(const AM_AppLnk& app)
{
    if (app.getAppKey().isNull())
        return false;
    const bool outOfMimeRegistry = removeFromMimeRegistry(app.getUuid());
    const bool outOfMenu = AM_RegistryManager().removeAppFromMainMenu(app.getAppKey(), true);
    advanceTo(Step::OutOfMenu);
    return outOfMimeRegistry && outOfMenu;
}

void AM_QtPackageManager::MessageBox(const QPixmap& icon, const QString& title, const QString& text,
                                     const QString& key1, const QString& key2, const QString& key3)
{
    if (!m_messageBox) {
        m_messageBox = std::make_unique<AM_MsgBoxImpl>(nullptr, title, icon, key1, key2, key3,
                                                       nullptr, true, 0, 0);
    }
    m_messageBox->setTitleIcon(icon);
    m_messageBox->setTitle(title);
    m_messageBox->setInstructText(text);
    m_messageBox->setKeyText(key1, key3, key2);
    m_messageBox->exec();
}

void AM_QtPackageManager::showProgress(const QString& title)
{
    m_progress->setTitle(title);
    m_progress->setProgress(Step::Started);
    m_progress->show();
}

void AM_QtPackageManager::advanceTo(int step)
{
    m_progress->setProgress(step);
    QCoreApplication::processEvents();
}
