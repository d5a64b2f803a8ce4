// The commands that open one of the settings windows.

#include "examples/appmanager/commands.h"
#include "examples/appmanager/console.h"
#include "examples/appmanager/phone.h"
#include "javapm/java_package_manager.h"
#include "platform/am/registry_manager.h"
#include "platform/config/uconfig.h"
#include "security/permission_store.h"
#include "settings/app_settings_dialog.h"
#include "settings/permission_dialog.h"
#include "settings/property_dialog.h"
#include "settings/splash_screen.h"

namespace appmanager {
namespace {

/// The "Attribute" of a factory suite in an application database.
constexpr int kFactoryAttribute = 3;

// Any device other than a card or the preload area, `NoDevice` included, gets the phone's
// database.
AM_RegistryManager::RegFileType databaseOf(AM_Global::Device device)
{
    switch (device) {
    case AM_Global::Card1:
        return AM_RegistryManager::CardRegistry;
    case AM_Global::Preload:
        return AM_RegistryManager::PreloadedRegistry;
    default:
        return AM_RegistryManager::PhoneRegistry;
    }
}

/// What the application manager's own database says about the suite.
JAVA_APP_PROP propertiesOf(int id)
{
    // `NoDevice` is only the starting value: the lookup below fills in the device, which picks the
    // database, and the key that the entries are read under.
    AM_Global::Device device = AM_Global::NoDevice;
    QString folderUid;
    QString appKey;
    QString appId;
    J2ME_PLIX_PackageManager().getInstalledJavaInfo(id, device, folderUid, appKey, appId);
    const UConfig database(AM_RegistryManager::getConfigFileName(databaseOf(device)), true);
    // The comparison ends up in `preloaded` as the number 1 or 0, not as the character '1' or '0'.
    const bool isFactorySuite = database.readNumEntry(appKey, "Attribute") == kFactoryAttribute;
    return {.javaId = id,
            .name = database.readEntry(appKey, "Name"),
            .size = database.readEntry(appKey, "Size"),
            .installDate = database.readEntry(appKey, "InstalledDate"),
            .preloaded = static_cast<char>(isFactorySuite)};
}

// The default for `applies`, so that showSuite() can call it without a test for null.
bool anySuite(int /*id*/)
{
    return true;
}

/// Opens a window on an installed suite, where the window applies to it.
bool showSuite(const Request& request, QWidget* (*open)(int id), bool (*applies)(int id) = anySuite,
               const char* otherwise = "")
{
    const int id = request.suiteId();
    // Comes before `open(id)`, since Qt needs its application object before the first widget, and
    // lives until the window is closed.
    RunningPhone phone(request);
    // The order matters: `applies` is asked only about an installed suite, and the window is
    // opened only where it applies. `otherwise` ends a sentence that starts with, say, "suite
    // 501". visit() blocks until the window closes and gives false at once if `open` left it
    // closed, which is reported as unreadable records.
    return orComplain(J2ME_PLIX_PackageManager().ifExistInstalledJavaSuite(id),
                      QString("suite %1 is not installed").arg(id)) &&
           orComplain(applies(id), QString("suite %1 %2").arg(QString::number(id), otherwise)) &&
           orComplain(phone.user.visit(open(id)),
                      QString("the records of suite %1 cannot be read").arg(id));
}

// Fits the `open` parameter of showSuite() for a window whose show() takes the suite's identifier.
// The window is a shared instance, so the caller must not delete it.
template <typename Window>
QWidget* openById(int id)
{
    Window::instance()->show(id);
    return Window::instance();
}

// The counterpart of openById() for a dialog that wants the suite's data collected beforehand
// instead of its identifier.
QWidget* openProperties(int id)
{
    JAVA_APP_PROP properties = propertiesOf(id);
    J2ME_PLIX_PropertyDialog::instance()->show(properties);
    return J2ME_PLIX_PropertyDialog::instance();
}

} // namespace

bool showPermissions(const Request& request)
{
    // The phone's programs offer the window only where the user may change a level.
    return showSuite(request, openById<J2ME_PLIX_PermissionDialog>,
                     J2ME_PLIX_CheckPermissionViewable,
                     "is trusted: its permissions are its domain's and cannot be changed");
}

bool showProperties(const Request& request)
{
    return showSuite(request, openProperties);
}

bool showSettings(const Request& request)
{
    return showSuite(request, openById<J2ME_PLIX_AppSettingsDialog>);
}

// Concerns no single suite, so it reads no identifier and goes without showSuite() and its checks.
bool showSplash(const Request& request)
{
    RunningPhone phone(request);
    J2ME_PLIX_SplashScreen::instance()->show();
    return phone.user.visit(J2ME_PLIX_SplashScreen::instance());
}

} // namespace appmanager
