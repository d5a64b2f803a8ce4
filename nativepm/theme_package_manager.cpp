/*
 * Unpacks a theme package into the temporary directory under the busy lock and, if exactly one
 * entry came out, renames that directory into the installed themes.
 */
#include "nativepm/theme_package_manager.h"

#include "nativepm/placement.h"
#include "platform/am/am_mutex.h"

using namespace plix;

AM_ThemePackageManager::AM_ThemePackageManager() : AM_PackageManager(nullptr, nullptr) {}

bool AM_ThemePackageManager::install(const QString& packageFile, AM_Global::Device /*device*/)
{
    const uqx::BusyLock lock;
    if (!lock || !checkDeviceSpace(packageFile) || !cleanInstallTmpDir())
        return false;

    // Made after the cleaning, so that only what unpackage() adds counts as gained. Declared after
    // the lock, it is destroyed first and sweeps while the lock is held.
    const LeftoverSweeper sweeper(AM_Global::getInstalledQtTmpDir(m_device));
    const bool installed =
        unpackage(packageFile) && sweeper.hasGainedOneEntry() && moveThemeIntoPlace();
    cleanInstallTmpDir();
    return installed;
}

bool AM_ThemePackageManager::moveThemeIntoPlace()
{
    const QString name = getPackageDirName();
    const QString themes = AM_Global::getInstalledThemeDir();
    return !name.isEmpty() && moveDirectory(AM_Global::getInstalledQtTmpDir(m_device) + '/' + name,
                                            themes + '/' + freeNameIn(themes, name));
}
