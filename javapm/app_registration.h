#pragma once

#include "platform/am/am_global.h"

#include <QString>
#include <QUuid>

/// How Java suites and native applications alike are made known to the application manager.
namespace plix {

/// The main-menu position that means "after the last item".
inline constexpr int kEndOfFolder = -1;

/// The name of an application's database group and main-menu item: the uuid without its braces.
QString appKeyOf(const QUuid& uuid);

/// The "Size" of a database group, such as "12K": whole kilobytes, and at least one. The Java and
/// the native databases differ on how many bytes make a kilobyte.
QString sizeText(qint64 bytes, int bytesPerKilobyte);

/// Sends "InstallApp" to the registry manager.
void notifyInstalled(AM_Global::Device device, const QString& appKey, const QString& folderUid);

/// Sends "UninstallApp" to the registry manager.
void notifyUninstalled(const QString& appKey, const QString& folderUid);

} // namespace plix
