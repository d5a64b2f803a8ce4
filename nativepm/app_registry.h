#pragma once

#include "nativepm/desktop_entry.h"
#include "platform/am/am_global.h"
#include "platform/am/app_link.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

/// The application manager's lists of native applications, one for the phone and one for the card.
/// Each application is a group, named by its app key.
namespace plix {

struct NativeApp {
    QUuid uuid;
    DesktopEntry entry;
    QString directory; ///< its name below the device's installed-package directory
    QString packageFile;
    QString installDate;
    int sizeInBytes = 0;
};

/// Adds the application's group. False when the file cannot be written.
[[nodiscard]] bool addToAppRegistry(AM_Global::Device device, const NativeApp& app);

/// Whether the device's registry holds the application's group; also true when it cannot be read.
bool isInAppRegistry(AM_Global::Device device, const QString& appKey);

/// Whether an application other than `appKey` claims the directory; also true when the registry
/// cannot be read.
bool isDirectoryOfAnother(AM_Global::Device device, const QString& directory,
                          const QString& appKey);

/// The directory names that the device's applications claim, whether or not they exist.
QStringList registeredDirectories(AM_Global::Device device);

} // namespace plix
