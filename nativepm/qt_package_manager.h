#pragma once

#include "javapm/package_manager.h"
#include "nativepm/dialog_interfaces.h"
#include "package/export.h"
#include "platform/am/am_global.h"
#include "platform/am/app_link.h"

#include <QPixmap>
#include <QString>

#include <memory>

namespace plix {
struct NativeApp;
}

/// Installs and removes native applications. A native package is a gzip-compressed tar archive of
/// one directory, which holds one desktop entry. One object serves any number of operations.
class PLIX_EXPORT AM_QtPackageManager : public AM_PackageManager {
    Q_OBJECT

public:
    AM_QtPackageManager();
    ~AM_QtPackageManager() override;

    /// Asks the user for the device (the argument is not used), installs the package there and
    /// tells the application manager, which is how it learns the app key. Also true, with nothing
    /// done, when the user cancels or the operator has turned native installs off. False, with
    /// nothing left behind, on a failure; a busy system or a full device shows no message.
    virtual bool install(const QString& packageFile, AM_Global::Device device);

    /// Asks the user, then removes the application's directory, MIME types and menu item. Also true
    /// when the user declines.
    virtual bool uninstall(const AM_AppLnk& app);

    /// Registers the package that lies unpacked in the temporary directory, moves it into place and
    /// lists it in a main-menu folder. On failure all of that is undone and `appKey` is null.
    bool modifyDatabase(const QString& packageFile, const QString& folder, QString& appKey);

    /// Takes the application out of the MIME registry and the main menu. False when it has no app
    /// key, or either cannot be written.
    bool uninstallModifyDatabase(const AM_AppLnk& app);

    /// Shows a message until it is closed. `key1` and `key3` label the soft keys.
    void MessageBox(const QPixmap& icon, const QString& title, const QString& text,
                    const QString& key1, const QString& key2, const QString& key3);

private:
    bool unpackAndRegister(const QString& packageFile, const QString& folder, QString& appKey);
    bool placeAndRegister(const plix::NativeApp& app, const QString& unpacked,
                          const QString& folder);
    void reportFailedInstall();
    bool removeApplication(const AM_AppLnk& app);
    void showProgress(const QString& title);
    void advanceTo(int step);

    QString m_domain; ///< noted in the desktop entry of each installed package
    std::unique_ptr<AM_ProgressDlgInterface> m_progress;
    std::unique_ptr<AM_MsgBoxInterface> m_messageBox;
};
