// The commands for native applications and themes.

#include "examples/appmanager/commands.h"
#include "examples/appmanager/console.h"
#include "examples/appmanager/phone.h"
#include "examples/appmanager/staging_area.h"
#include "nativepm/qt_package_manager.h"
#include "nativepm/theme_package_manager.h"
#include "platform/am/app_link.h"
#include "platform/qcop/qcop_channel.h"

#include <QCoreApplication>
#include <QDataStream>

namespace appmanager {
namespace {

/// Installs the package and returns its app key, which the library announces to the application
/// manager in a message. Null when nothing was installed, as after the user has cancelled.
QString installAndListen(const QString& package)
{
    QString appKey;
    const QCopChannel channel("AM/RegistryiMgr/Channel");
    QObject::connect(&channel, &QCopChannel::received,
                     [&appKey](const QByteArray& message, const QByteArray& data) {
                         qint32 device = 0;
                         if (message.startsWith("InstallApp(") && appKey.isNull())
                             QDataStream(data) >> device >> appKey;
                     });
    if (!AM_QtPackageManager().install(package, AM_Global::NoDevice))
        return {};
    QCoreApplication::processEvents();
    return appKey;
}

} // namespace

bool installNative(const Request& request)
{
    const QString file = request.file(0);
    const RunningPhone phone(request);
    const QString appKey = installAndListen(StagingArea(phone.folder).add(file));
    if (appKey.isNull())
        return orComplain(false, file + " was not installed");
    print("key=" + appKey);
    return true;
}

bool uninstallNative(const Request& request)
{
    const QString& appKey = request.operands.first();
    const RunningPhone phone(request);
    const std::optional<AM_AppLnk> app = AM_AppLnk::findNative(appKey);
    if (!app)
        return orComplain(false, "no native application has the key " + appKey);
    // The result is also true when the user declines.
    return orComplain(AM_QtPackageManager().uninstall(*app) && !AM_AppLnk::findNative(appKey),
                      app->getName() + " was not removed");
}

bool installTheme(const Request& request)
{
    const QString file = request.file(0);
    const RunningPhone phone(request);
    const StagingArea staging(phone.folder);
    return orComplain(AM_ThemePackageManager().install(staging.add(file), AM_Global::Phone),
                      file + " was not installed");
}

} // namespace appmanager
