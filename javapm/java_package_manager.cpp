// The object itself, and its dealings with the application manager's databases and main menu.

#include "javapm/java_package_manager.h"

#include "engine/menu_folders.h"
#include "engine/recovery.h"
#include "javapm/app_database.h"
#include "javapm/app_registration.h"
#include "javapm/interrupted_move.h"
#include "package/byte_text.h"
#include "package/status.h"
#include "platform/config/uconfig.h"
#include "storage/device_layout.h"
#include "storage/devices.h"
#include "storage/file_utils.h"
#include "storage/index_file.h"
#include "storage/markers.h"
#include "storage/registry.h"
#include "storage/saturate.h"
#include "storage/suite_index.h"

#include <array>
#include <tuple>
#include <utility>

#include <dlfcn.h>
#include <unistd.h>

using namespace plix;

namespace {

constexpr std::size_t kFolderUidCapacity = 64;

// The type of the member passed in fixes the signature that the symbol is cast to, so a wrong
// declaration in the class goes unnoticed here. A symbol that the library lacks makes the pointer
// null, which a caller has to test for before the call.
template <typename Function>
void lookUp(void* library, const char* name, Function*& function)
{
    function = reinterpret_cast<Function*>(::dlsym(library, name));
}

/// The icon's path relative to the suite's directory, in which a card's registry must keep it.
QString iconBelow(const QString& home, const QString& icon)
{
    // The slash at the end keeps a sibling directory from matching: with home "/x/7", "/x/7/i.png"
    // gives "i.png", while "/x/70/i.png" gives a null string.
    const QString prefix = home + '/';
    const QString relative = icon.startsWith(prefix) ? icon.sliced(prefix.size()) : QString();
    // Only a whole component ".." is refused, since it could lead out of the suite's directory; a
    // file name such as "a..b.png" passes.
    return relative.split('/').contains("..") ? QString() : relative;
}

/// The group that the install gives a listed suite, as far as the suite's files tell it.
std::optional<AppEntry> entryFromFiles(int suiteId)
{
    // The name comes from the index line and the icon from the registry, so both must be readable,
    // and the home known, before there is an entry at all.
    const std::optional<IndexEntry> line = findIndexEntry(indexPathOf(deviceOf(suiteId)), suiteId);
    const QString home = J2ME_PLIX_GetSuiteHome(suiteId);
    J2ME_PLIX_Registry registry(suiteId);
    if (!line || home.isEmpty() || registry.parseRegistry() != Status::Ok)
        return std::nullopt;
    // The lock value and the fixed positions are not in these files, so they keep the defaults of
    // AppEntry.
    return AppEntry{
        .device = deviceOf(suiteId),
        .suiteId = suiteId,
        .name = decodeByteText(line->name),
        .directory = home,
        .icon = iconBelow(home, decodeByteText(registry.suiteIcon)),
        .sizeBytes = saturated<int>(J2ME_PLIX_GetFolderSize(home)),
    };
}

} // namespace

J2ME_PLIX_PackageManager::J2ME_PLIX_PackageManager() : AM_PackageManager(nullptr, nullptr)
{
    // Never closed: the application manager's library stays until the process ends.
    if (void* library = ::dlopen("libuqxam.so", RTLD_LAZY)) {
        // Each pointer is looked up by itself, so one missing symbol leaves the others usable. The
        // dlerror() at the end clears the message of a failed lookup, which a later caller would
        // otherwise take for its own.
        lookUp(library, "AM_RegistryManager_removeAppFromMainMenu", m_removeAppFromMainMenu);
        lookUp(library, "AM_RegistryManager_getAppParentFolderUid", m_getAppParentFolderUid);
        lookUp(library, "AM_RegistryManager_changeFolder", m_changeFolder);
        ::dlerror();
    }
}

J2ME_PLIX_PackageManager::~J2ME_PLIX_PackageManager() = default;

bool J2ME_PLIX_PackageManager::writeConfigEntry(UConfig* database, JPM_INSTALL_FLAG mode,
                                                AM_Global::Device device, QString& appKey,
                                                QString iconPath, QString name, QString suiteDir,
                                                int suiteId, int sizeBytes, int lockValue,
                                                int fixedPosition, int fixedAllPosition)
{
    // Only the name arrives as byte text and is decoded here; the directory and the icon are
    // stored as given. The app key is read in JPM_REREGISTER mode and overwritten in the other
    // modes.
    return writeEntry(*database, mode, appKey,
                      {.device = device,
                       .suiteId = suiteId,
                       .name = decodeByteText(name),
                       .directory = std::move(suiteDir),
                       .icon = std::move(iconPath),
                       .sizeBytes = sizeBytes,
                       .lockValue = lockValue,
                       .fixedPosition = fixedPosition,
                       .fixedAllPosition = fixedAllPosition});
}

bool J2ME_PLIX_PackageManager::updateConfig(UConfig* database, QString appKey, QString iconPath,
                                            QString suiteDir, int sizeBytes)
{
    // The update that this follows is done: a group that keeps its old date and size still leads
    // to the suite.
    std::ignore = refreshAppEntry(
        *database, appKey,
        {.directory = std::move(suiteDir), .icon = std::move(iconPath), .sizeBytes = sizeBytes},
        getInstallDate());
    return true;
}

bool J2ME_PLIX_PackageManager::getInstalledJavaInfo(int suiteId, AM_Global::Device& device,
                                                    QString& folderUid, QString& appKey,
                                                    QString& appId)
{
    // The device is set before the database is searched, so it can be set even when the result is
    // false.
    if (J2ME_PLIX_GetDeviceById(suiteId, device) != Status::Ok)
        return false;
    const UConfig database(appDatabasePath(device), true);
    const QString key = findAppKey(database, suiteId);
    if (key.isNull())
        return false;

    // Zeroed, so that the folder comes out empty when the library lacks the function or the
    // function writes nothing.
    std::array<char, kFolderUidCapacity> folder{};
    if (m_getAppParentFolderUid)
        m_getAppParentFolderUid(key.toUtf8().constData(), folder.data());
    // fromUtf8() reads up to the first zero byte; this one keeps it inside the array should the
    // text fill all 64 bytes.
    folder.back() = '\0';
    folderUid = QString::fromUtf8(folder.data());
    appKey = key;
    appId = readAppId(database, key);
    return true;
}

void J2ME_PLIX_PackageManager::notifyAmRMInstall(AM_Global::Device device, const QString& appKey,
                                                 const QString& folderUid)
{
    notifyInstalled(device, appKey, folderUid);
}

void J2ME_PLIX_PackageManager::notifyAmRMUninstall(const QString& appKey, const QString& folderUid)
{
    notifyUninstalled(appKey, folderUid);
}

auto J2ME_PLIX_PackageManager::findRegistration(int suiteId) -> std::optional<Registration>
{
    Registration found;
    QString appId;
    if (!getInstalledJavaInfo(suiteId, found.device, found.folderUid, found.appKey, appId))
        return std::nullopt;
    return found;
}

bool J2ME_PLIX_PackageManager::writeEntry(UConfig& database, JPM_INSTALL_FLAG mode, QString& appKey,
                                          const AppEntry& entry)
{
    // One fresh UUID serves as app id and, except in JPM_REREGISTER mode, as the source of the app
    // key. A suite that changes device thus keeps its key but gets a new app id.
    const QUuid uuid = createUuid();
    if (mode != JPM_REREGISTER)
        appKey = appKeyOf(uuid);
    return writeAppEntry(
        database, appKey, entry,
        {.appId = uuid.toString(),
         .installedDate = mode == JPM_PRELOAD ? QString() : getInstallDate(),
         .isFactorySuite = mode == JPM_PRELOAD || entry.device == AM_Global::Preload});
}

std::optional<QString> J2ME_PLIX_PackageManager::registerNew(const QString& databasePath,
                                                             JPM_INSTALL_FLAG mode,
                                                             const AppEntry& entry,
                                                             const QString& folderUid)
{
    QString appKey;
    // The database object lives only as long as this if statement, so it is gone before
    // dropAppEntry() opens the same path. The key starts out empty, so the mode must be one that
    // makes a new key.
    if (UConfig database(databasePath, false); !writeEntry(database, mode, appKey, entry))
        return std::nullopt;
    if (!addAppToMainMenu(appKey, folderUid, kEndOfFolder)) {
        dropAppEntry(databasePath, appKey);
        return std::nullopt;
    }
    ::sync();
    // Told last, after the sync, so that the application manager hears of the suite only once its
    // group and menu item exist.
    notifyAmRMInstall(entry.device, appKey, folderUid);
    return appKey;
}

bool J2ME_PLIX_PackageManager::transferEntry(Registration old, const AppEntry& entry)
{
    const QString oldPath = appDatabasePath(old.device);
    const QString newPath = appDatabasePath(entry.device);
    bool isWritten = false;
    {
        // The block ends the life of this object before either database is opened again below.
        UConfig database(newPath, false);
        isWritten = writeEntry(database, JPM_REREGISTER, old.appKey, entry);
    }
    // With a single database the write has replaced the group under the same key. Going on would
    // drop the very group just written.
    if (oldPath == newPath)
        return isWritten;
    // The old group is gone once it cannot be read any more, whatever its removal reports.
    if (isWritten && (dropAppEntry(oldPath, old.appKey) ||
                      !UConfig(oldPath, true).getGroupsKeyList().contains(old.appKey)))
        return true;
    // Else the old group stays the suite's one, and the new one goes, which a write that reports
    // failure may have left all the same.
    dropAppEntry(newPath, old.appKey);
    return false;
}

void J2ME_PLIX_PackageManager::announceAnew(const Registration& old, AM_Global::Device device,
                                            const QString& folderUid)
{
    // Both notices carry the same app key, so the order matters: the other way round, the last
    // word on the suite would be that it is gone.
    notifyAmRMUninstall(old.appKey, old.folderUid);
    notifyAmRMInstall(device, old.appKey, folderUid);
}

bool J2ME_PLIX_PackageManager::settleLeftoverMarker(int& suiteId)
{
    // The move comes first because it may replace the identifier that the caller goes on with.
    suiteId = settleInterruptedMove(suiteId);
    settleInterruptedRemoval();
    // A named object rather than a temporary, so that it lives until settleInterruptedInstall()
    // has returned.
    const FollowingUpLeftovers followUp = followingUpLeftovers();
    return settleInterruptedInstall() == Status::Ok;
}

FollowingUpLeftovers J2ME_PLIX_PackageManager::followingUpLeftovers()
{
    // The callback keeps a pointer to this manager, so the returned object must not outlive it.
    return FollowingUpLeftovers([this](Marker marker, const UpdateIds& ids) {
        return marker == Marker::Update ? followInterruptedUpdate(ids)
                                        : completeRegistration(ids.newId);
    });
}

bool J2ME_PLIX_PackageManager::followInterruptedUpdate(const UpdateIds& ids)
{
    const auto isListed = [](int id) {
        return findIndexEntry(indexPathOf(deviceOf(id)), id).has_value();
    };
    // Undone, the update left the old version with the registration that it had.
    if (!isListed(ids.newId))
        return true;
    // Across devices, the group of the old version, if it is still there, is the new one's.
    if (ids.oldId != ids.newId && !isListed(ids.oldId)) {
        // Without an old group nothing is transferred, and completeRegistration() below makes a
        // new one. An update in place, say from 12 to 12, skips this block altogether.
        if (const std::optional<Registration> old = findRegistration(ids.oldId)) {
            const AppEntry entry = readAppEntry(old->device, old->appKey)
                                       .movedTo(ids.newId, J2ME_PLIX_GetSuiteHome(ids.newId));
            if (!transferEntry(*old, entry))
                return false;
            announceAnew(*old, entry.device, old->folderUid);
        }
    }
    // After a transfer this finds the group under the new identifier and adds only a menu item
    // that is missing.
    return completeRegistration(ids.newId);
}

bool J2ME_PLIX_PackageManager::completeRegistration(int suiteId)
{
    const std::optional<AppEntry> entry = entryFromFiles(suiteId);
    // A suite that entryFromFiles() cannot describe counts as settled.
    return !entry || registerAgain(*entry);
}

bool J2ME_PLIX_PackageManager::registerAgain(const AppEntry& entry)
{
    const QString database = appDatabasePath(entry.device);
    // The read-only database is a temporary, gone before registerNew() opens the same path for
    // writing.
    const QString appKey = findAppKey(UConfig(database, true), entry.suiteId);
    if (appKey.isNull()) {
        // No install mode is on record here, so the directory tells: one that ends in the suite's
        // factory home gets JPM_PRELOAD, and with it no install date.
        const bool isFactorySuite =
            entry.directory.endsWith(relativeSuiteHome(entry.suiteId, SuiteArea::Factory));
        return registerNew(database, isFactorySuite ? JPM_PRELOAD : JPM_INSTALL, entry,
                           MenuFolder::kJava)
            .has_value();
    }
    // A group with a menu item needs nothing more; the check keeps a repeated run from adding a
    // second item.
    if (MainMenu::findItem(appKey))
        return true;
    if (!addAppToMainMenu(appKey, MenuFolder::kJava, kEndOfFolder))
        return false;
    ::sync();
    notifyAmRMInstall(entry.device, appKey, MenuFolder::kJava);
    return true;
}
