#pragma once

#include "javapm/package_manager.h"
#include "package/export.h"
#include "platform/am/am_global.h"

#include <QString>

/// Installs themes. A theme package is a gzip-compressed tar archive of one directory.
class PLIX_EXPORT AM_ThemePackageManager : public AM_PackageManager {
public:
    AM_ThemePackageManager();

    /// Puts the package's directory among the installed themes, with a number after its name if
    /// that is taken. Themes always go to the phone, whatever `device` says. Shows nothing. False,
    /// with nothing left behind, when the system is busy or the package cannot be installed.
    bool install(const QString& packageFile, AM_Global::Device device);

private:
    bool moveThemeIntoPlace();
};
