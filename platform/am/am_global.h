#pragma once

#include "platform/base/export.h"

#include <QString>

/// What the application manager shares with the programs around it. Directories are given without
/// a closing slash.
class UQX_EXPORT AM_Global {
public:
    enum Device : int {
        NoDevice = -1, ///< none chosen yet
        Phone = 1,
        Card1 = 2,
        Card2 = 3,
        Preload = 4, ///< the factory's suites
    };

    /// Where the phone's application databases and the main-menu tree lie.
    static QString getAppWriteAmDir();
    /// Where memory card 1 keeps its application database.
    static QString getInstCardDir();
    /// The read-only area of the software that the phone came with.
    static QString getPreloadDir();

    /// Where native applications are installed; a card's directory exists only while the card is
    /// inserted. Every value that names no card gets the phone's directory.
    static QString getInstalledQtDir(Device device);
    /// Where packages for the device are unpacked, on the same file system.
    static QString getInstalledQtTmpDir(Device device);
    static QString getInstalledThemeDir();

    /// The bytes in all files below a directory, at most INT_MAX. Links are not followed.
    static int getDirSize(const QString& directory);

    /// Whether the operator wants new applications in a main-menu group of its own.
    static bool TRVNFlexBitEnable();
    static constexpr int kTrvnFlexBit = 300;

    /// Asks the home screen to redraw itself, with a QCop message on `kHomeViewChannel`.
    static void notifyUpdateHomeViews();
    static constexpr char kHomeViewChannel[] = "AM_HomeViewChannel";

    /// The standard message boxes. Each returns when the user has closed it.
    static void systemBusyMessageBox();
    static void installCompleteMessageBox();
    static void uninstallCompleteMessageBox();
    static void uninstallFailedMessageBox();
};
