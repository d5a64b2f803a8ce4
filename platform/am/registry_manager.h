#pragma once

#include "platform/base/export.h"

#include <QObject>
#include <QString>

/// Keeper of the application databases and the main-menu tree, all of them UConfig files.
///
/// A database has one group per application, Java or native, named by its app key. The tree has
/// one group per folder, whose "Items" lists the app keys in menu order, separated by ";".
class UQX_EXPORT AM_RegistryManager : public QObject {
public:
    enum RegFileType : int {
        MenuTree = 1,          ///< "UserMenuTree"
        CardRegistry = 4,      ///< "CardRegistry", on memory card 1
        PreloadedRegistry = 6, ///< "PreloadedDB"
        PhoneRegistry = 7,     ///< "InstalledDB"
        MimeRegistry = 9,      ///< "MimeRegistry"
    };

    explicit AM_RegistryManager(QObject* parent = nullptr, const char* name = nullptr);

    /// The path of the file; null for an unknown type.
    static QString getConfigFileName(RegFileType type);

    /// Makes a program file executable for everyone and writable for its owner alone. False for
    /// anything but a regular file.
    static bool changeFileAttr(const QString& path);

    /// Takes the application out of its folder and, if `unregister` is set, drops its database
    /// group. False when a file cannot be written; an application that stays in the menu keeps its
    /// group.
    bool removeAppFromMainMenu(const QString& appKey, bool unregister);

    /// The folder that lists the application; null when none does.
    [[nodiscard]] QString getAppParentFolderUid(const QString& appKey) const;

    /// Moves the application to a position in another folder; -1 is the end. False, with nothing
    /// changed, when the old folder does not list it or the tree cannot be written.
    bool changeFolder(const QString& appKey, const QString& oldFolder, const QString& newFolder,
                      int position);
};

/// The same operations for callers that load "libuqxam.so" at run time. Each gives 1 or 0.
extern "C" {

UQX_EXPORT int AM_RegistryManager_removeAppFromMainMenu(const char* appKey, int unregister);

/// `folderUid` has room for 64 bytes, and receives the empty text when there is no such folder.
UQX_EXPORT int AM_RegistryManager_getAppParentFolderUid(const char* appKey, char* folderUid);

UQX_EXPORT int AM_RegistryManager_changeFolder(const char* appKey, const char* oldFolder,
                                               const char* newFolder, int position);
}
