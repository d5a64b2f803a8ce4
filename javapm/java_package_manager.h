#pragma once

#include "javapm/package_manager.h"
#include "package/export.h"
#include "platform/am/am_global.h"

#include <QList>
#include <QString>

#include <optional>

class UConfig;

namespace plix {
class MoveProgress;
class SuiteCopy;
struct AppEntry;
struct MoveRoute;
struct UpdateIds;
class FollowingUpLeftovers;
} // namespace plix

/// Installs, removes, moves and preloads Java suites for the application manager, and keeps its
/// databases and main menu in step with them. Paths are decoded text; suite names and URLs are byte
/// texts. A status is one of package/status.h.
///
/// An install flag word says how to install:
///
///     bits 8-11   all zero: interactively, and the other bits do not count; else silently
///     bits 4-7    the main-menu folder: 3 that of native applications, else the Java folder
///     bits 0-3    the device: 1 memory card 1, 2 memory card 2, else the phone
class PLIX_EXPORT J2ME_PLIX_PackageManager : public AM_PackageManager {
public:
    J2ME_PLIX_PackageManager();
    ~J2ME_PLIX_PackageManager() override;

    // Installing

    /// Installs from local files: the JAR that `jadPath` names, or without a descriptor the JAR or
    /// hand-over package at `path`. An interactive install reports its outcome and offers to launch
    /// the suite; an unusable descriptor or package is reported by a silent one too.
    bool install(const QString& path, const QString& jadPath, short flag);

    /// Installs a download. An interactive install reports its outcome, and gives 999 in place of
    /// -5. The arguments are those of the core install.
    bool installOTA(const QString& jarPath, const QString& jadPath, const QString& callerInfo,
                    const QString& midletUrl, int& status, QString& installNotifyUrl,
                    int& otaTimeout, QList<QString>& deleteNotifyUrls, QString& nextUrl,
                    int& suiteId, short flag);

    /// Like installOTA(), but appends the status and the URL to the lists, followed by the reports
    /// that waited in the post list, which is emptied.
    bool install(const QString& jarPath, const QString& jadPath, const QString& callerInfo,
                 const QString& midletUrl, QList<int>& statuses, QList<QString>& installNotifyUrls,
                 int& otaTimeout, QList<QString>& deleteNotifyUrls, QString& nextUrl, int& suiteId,
                 short flag);

    /// An interactive core install for callers that need no next URL and no identifier.
    bool install(const QString& jarPath, const QString& jadPath, const QString& callerInfo,
                 const QString& midletUrl, int& status, QString& installNotifyUrl, int& otaTimeout,
                 QList<QString>& deleteNotifyUrls);

    /// The core install: runs J2ME_PLIX_Install_New(), whose arguments these are, under the busy
    /// lock and registers the suite. It reports no outcome. True, with status 900 and the source
    /// files deleted, when the suite is installed and registered.
    ///
    /// The status is 999 when the lock is taken, when a newer version is installed, and when the
    /// registration of a new suite fails, which is then removed again. An update that the engine
    /// has committed is done: what its registration could not do, the next transaction completes.
    bool install(const QString& jarPath, const QString& jadPath, const QString& callerInfo,
                 const QString& midletUrl, int& status, QString& installNotifyUrl, int& otaTimeout,
                 QList<QString>& deleteNotifyUrls, QString& nextUrl, int& suiteId, short flag);

    /// How the last install ended, wherever it stopped. A newer installed version shows as 956.
    [[nodiscard]] int lastStatus() const { return m_lastStatus; }
    /// The identifier and the device of the last install that reached the engine.
    [[nodiscard]] int lastSuiteId() const { return m_lastSuiteId; }
    [[nodiscard]] AM_Global::Device lastDevice() const { return m_lastDevice; }
    /// The name of the last suite whose name the engine gave.
    [[nodiscard]] QString lastSuiteName() const { return m_lastSuiteName; }
    /// The app key of the last suite that was installed and registered.
    [[nodiscard]] QString lastAppKey() const { return m_lastAppKey; }

    /// Says that the suite is installed, and offers to launch one of its MIDlets.
    void popupLaunchDlg(int suiteId);

    /// The MIDlet-Name of the manifest, else of the descriptor, else "".
    void getSuiteName(const QString& jarPath, const QString& jadPath, QString& name);

    /// Whether the flag word asks for an interactive install.
    bool getInstallFlagUIDisplay(short flag);
    /// Each decodes one field of a silent flag word and returns its bits, unshifted. For an
    /// interactive one it returns 0 and leaves the output alone.
    short getInstallFlagDevice(short flag, AM_Global::Device& device);
    short getInstallFlagGroup(short flag, QString& folderUid);

    // Removing and moving

    /// Removes a registered suite, after asking if `interactive`. `flags` are those of
    /// J2ME_PLIX_Deinstall(). True when the suite is gone and the application manager was told.
    bool uninstall(int suiteId, bool interactive, unsigned int flags);

    /// Whether the JAR that the suite's registry names exists.
    bool ifExistInstalledJavaSuite(int suiteId);

    /// Each asks, moves the suite from the other of the two devices under a new identifier, and
    /// reports the outcome. Data, settings, permissions, push registrations and the app key go
    /// along. A move that fails or is cancelled before the old copy's removal changes nothing.
    /// It fails while an install is changing the phone. When `target` is not the member's own
    /// device nothing is moved, and the result is true.
    bool moveToPhone(int suiteId, AM_Global::Device target);
    bool moveToCard(int suiteId, AM_Global::Device target);

    // Factory suites

    /// On the first boot preloads every suite of the factory list and stores the outcome; later
    /// only reads it. Returns 0 or -1.
    int preloadJavaAll();

    /// After a failed or unfinished run, preloads the suites that are missing or were left half
    /// done. Returns 0 or -1.
    int verifyPreloadJavaAll();

    /// One pass over the factory list, which with `verify` skips the suites that are installed.
    /// `failed` is 10000 when none failed but not all are registered as factory suites. Returns 0,
    /// or -1 when the list or the phone's index cannot be read. A list that is there but cannot be
    /// read counts as one failure.
    int preloadIndexedSuites(int& processed, int& failed, bool verify);

    /// Installs and registers one factory suite, or leaves nothing of it. The number is not used.
    bool preload(const QString& jarPath, const QString& jadPath, AM_Global::Device device,
                 const QString& folderUid, int);

    /// Called before a first-boot run. There is nothing to clear.
    void clearPreloadJava();

    // The application manager's records

    /// Why a database group is written.
    enum JPM_INSTALL_FLAG {
        JPM_PRELOAD = 0,    ///< a factory suite: gets a new app key, and no date
        JPM_INSTALL = 1,    ///< a new suite: gets a new app key
        JPM_REREGISTER = 2, ///< a suite that changes device: keeps the caller's app key
    };

    /// Writes a suite's whole group and returns the result of the flush.
    bool writeConfigEntry(UConfig* database, JPM_INSTALL_FLAG mode, AM_Global::Device device,
                          QString& appKey, QString iconPath, QString name, QString suiteDir,
                          int suiteId, int sizeBytes, int lockValue, int fixedPosition,
                          int fixedAllPosition);

    /// Refreshes the icon, directory, date and size of a group after an update in place. True
    /// whatever the flush gives, since the update is done by then.
    bool updateConfig(UConfig* database, QString appKey, QString iconPath, QString suiteDir,
                      int sizeBytes);

    /// Finds the group that names the suite. Without one only `device` is set. `folderUid` is empty
    /// when the application manager names no folder for it.
    bool getInstalledJavaInfo(int suiteId, AM_Global::Device& device, QString& folderUid,
                              QString& appKey, QString& appId);

    /// Send "InstallApp" and "UninstallApp" to the registry manager.
    void notifyAmRMInstall(AM_Global::Device device, const QString& appKey,
                           const QString& folderUid);
    void notifyAmRMUninstall(const QString& appKey, const QString& folderUid);

private:
    /// Where the application manager has a suite.
    struct Registration {
        AM_Global::Device device = AM_Global::NoDevice;
        QString folderUid;
        QString appKey;
    };
    /// What the engine reports of one install.
    struct Outcome;

    std::optional<Registration> findRegistration(int suiteId);
    bool writeEntry(UConfig& database, JPM_INSTALL_FLAG mode, QString& appKey,
                    const plix::AppEntry& entry);
    /// Gives a suite a group and a menu item, or neither. Returns its app key.
    std::optional<QString> registerNew(const QString& databasePath, JPM_INSTALL_FLAG mode,
                                       const plix::AppEntry& entry, const QString& folderUid);
    /// Writes the entry under the old app key, and only then drops the old group. False when either
    /// fails; the new group is then dropped again, so that the old one stays the suite's only one,
    /// unless that drop fails too.
    bool transferEntry(Registration old, const plix::AppEntry& entry);
    void announceAnew(const Registration& old, AM_Global::Device device, const QString& folderUid);
    /// Once the engine has settled an interrupted update and the new version has won, gives it the
    /// old one's group, or one of its own, and a menu item. True when it has both, or the old
    /// version won.
    bool followInterruptedUpdate(const plix::UpdateIds& ids);
    /// Once the engine has settled an interrupted install and kept its suite, gives the suite the
    /// group and the menu item that a power cut left it without. Nothing tells of the folder that
    /// the install was asked for, so a new item goes into the Java folder. True when it has both,
    /// or is not listed.
    bool completeRegistration(int suiteId);
    /// Writes what the suite lacks of its group and menu item. True when it has both afterwards.
    bool registerAgain(const plix::AppEntry& entry);

    void chooseTarget(short flag, Outcome& outcome);
    void remember(const Outcome& outcome);
    /// Registers what the engine has installed and tidies up. False when the suite could not be
    /// registered: it is then removed again, or, where that fails too or an update has replaced
    /// the old version, left under its marker for the next transaction to register.
    bool completeInstall(const Outcome& outcome);
    std::optional<QString> registerInstalled(const Outcome& outcome);
    bool updateEntry(const Registration& old, plix::AppEntry entry);

    enum class Removal { Done, Refused, Failed };
    Removal remove(int suiteId, const Registration& suite, unsigned int flags);

    bool refuseLocalFile(int status);
    void reportOutcome() const;

    bool move(const plix::MoveRoute& route, int suiteId, AM_Global::Device target);
    /// Settles what a cut transaction left, up to the registration of its suites, before the
    /// transaction that holds the lock first in this process begins. `suiteId` then names the suite
    /// that stands for the one it named, which a cut move may have finished. False when a leftover
    /// could not be settled; it then waits for the next transaction.
    bool settleLeftoverMarker(int& suiteId);
    /// Lends the settling of leftovers the registration of their suites.
    plix::FollowingUpLeftovers followingUpLeftovers();
    bool relocate(const plix::MoveRoute& route, int suiteId, plix::MoveProgress& progress);
    bool noteRegistrations(const Registration& old, int suiteId, plix::SuiteCopy& copy);
    bool registerCopy(Registration old, plix::SuiteCopy& copy);
    bool unregisterOriginal(const Registration& old, int suiteId, plix::SuiteCopy& copy);

    QString m_lastSuiteName = "";
    int m_lastStatus = 0;
    int m_needAdditionalBytes = 0;
    int m_programSpaceBytes = 0;
    int m_dataSpaceBytes = 0;
    AM_Global::Device m_lastDevice = AM_Global::NoDevice;
    int m_lastSuiteId = 0;
    QString m_lastAppKey;
    /// The next core install, and only that one, queues its status in the post list.
    bool m_qsdPostPending = false;

    // Functions of the application manager's library; null when it lacks them.
    int (*m_removeAppFromMainMenu)(const char* appKey, int unregister) = nullptr;
    int (*m_getAppParentFolderUid)(const char* appKey, char* folderUid) = nullptr;
    int (*m_changeFolder)(const char* appKey, const char* oldFolder, const char* newFolder,
                          int position) = nullptr;
};
