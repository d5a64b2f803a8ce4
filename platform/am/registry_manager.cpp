#include "platform/am/registry_manager.h"

#include "platform/am/am_global.h"
#include "platform/base/beneath.h"
#include "platform/config/uconfig.h"

#include <QByteArray>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr char kItemsKey[] = "Items";
constexpr QChar kItemSeparator = u';';
constexpr size_t kFolderUidSize = 64;
constexpr mode_t kProgramMode = 0755;

UConfig openFile(AM_RegistryManager::RegFileType type)
{
    return UConfig(AM_RegistryManager::getConfigFileName(type));
}

QStringList itemsOf(const UConfig& tree, const QString& folder)
{
    return tree.readListEntry(folder, kItemsKey, kItemSeparator);
}

bool removeItem(UConfig& tree, const QString& folder, const QString& appKey)
{
    QStringList items = itemsOf(tree, folder);
    return items.removeAll(appKey) > 0 && tree.writeEntry(folder, kItemsKey, items, kItemSeparator);
}

/// A reader takes no lock, so that it never waits for a writer, nor a writer for it.
UConfig readFile(AM_RegistryManager::RegFileType type)
{
    return UConfig(AM_RegistryManager::getConfigFileName(type), true);
}

/// Takes the application out of every folder, under the tree's lock alone.
bool removeFromEveryFolder(const QString& appKey)
{
    UConfig tree = openFile(AM_RegistryManager::MenuTree);
    for (const QString& folder : tree.getGroupsKeyList())
        removeItem(tree, folder, appKey);
    return tree.flush();
}

bool dropGroup(AM_RegistryManager::RegFileType type, const QString& appKey)
{
    UConfig database = openFile(type);
    return !database.clearGroup(appKey) || database.flush();
}

} // namespace

AM_RegistryManager::AM_RegistryManager(QObject* parent, const char* name) : QObject(parent)
{
    setObjectName(QString::fromUtf8(name));
}

QString AM_RegistryManager::getConfigFileName(RegFileType type)
{
    switch (type) {
    case MenuTree:
        return AM_Global::getAppWriteAmDir() + "/UserMenuTree";
    case CardRegistry:
        return AM_Global::getInstCardDir() + "/CardRegistry";
    case PreloadedRegistry:
        return AM_Global::getAppWriteAmDir() + "/PreloadedDB";
    case PhoneRegistry:
        return AM_Global::getAppWriteAmDir() + "/InstalledDB";
    case MimeRegistry:
        return AM_Global::getAppWriteAmDir() + "/MimeRegistry";
    }
    return {};
}

bool AM_RegistryManager::changeFileAttr(const QString& path)
{
    // Changed through a descriptor of the file itself, which no link planted meanwhile can divert.
    const std::optional<uqx::Parent> parent = uqx::openParent(path);
    const uqx::UniqueFd file =
        parent ? uqx::openIn(parent->dir.get(), parent->name.constData(), O_RDONLY)
               : uqx::UniqueFd();
    struct stat status {};
    return file && ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::fchmod(file.get(), kProgramMode) == 0;
}

bool AM_RegistryManager::removeAppFromMainMenu(const QString& appKey, bool unregister)
{
    // The tree's lock is let go before a database's is taken: no lock of these files is held while
    // another is waited for (see uqx::FileLock).
    if (!removeFromEveryFolder(appKey))
        return false;
    bool written = true;
    if (unregister) {
        for (const RegFileType type : {PhoneRegistry, CardRegistry, PreloadedRegistry})
            written &= dropGroup(type, appKey);
    }
    return written;
}

QString AM_RegistryManager::getAppParentFolderUid(const QString& appKey) const
{
    const UConfig tree = readFile(MenuTree);
    for (const QString& folder : tree.getGroupsKeyList()) {
        if (itemsOf(tree, folder).contains(appKey))
            return folder;
    }
    return {};
}

bool AM_RegistryManager::changeFolder(const QString& appKey, const QString& oldFolder,
                                      const QString& newFolder, int position)
{
    UConfig tree = openFile(MenuTree);
    if (!removeItem(tree, oldFolder, appKey))
        return false;
    QStringList items = itemsOf(tree, newFolder);
    items.insert(position < 0 || position > items.size() ? items.size() : position, appKey);
    return tree.writeEntry(newFolder, kItemsKey, items, kItemSeparator) && tree.flush();
}

int AM_RegistryManager_removeAppFromMainMenu(const char* appKey, int unregister)
{
    return AM_RegistryManager().removeAppFromMainMenu(appKey, unregister != 0);
}

int AM_RegistryManager_getAppParentFolderUid(const char* appKey, char* folderUid)
{
    const QString folder = AM_RegistryManager().getAppParentFolderUid(appKey);
    qstrncpy(folderUid, folder.toUtf8().constData(), kFolderUidSize);
    return !folder.isNull();
}

int AM_RegistryManager_changeFolder(const char* appKey, const char* oldFolder,
                                    const char* newFolder, int position)
{
    return AM_RegistryManager().changeFolder(appKey, oldFolder, newFolder, position);
}
