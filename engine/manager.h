#pragma once

#include "package/export.h"
#include "package/midlet_suite.h"
#include "platform/am/am_global.h"
#include "security/permission.h"

#include <QMap>
#include <QString>

#include <utility>

class UProgressDlg;

/// One install, update or factory preload of one suite, and everything that it learns on its way.
/// Create it, call install() or preload() once, and destroy it; the other operations are their
/// steps. Results are those of package/status.h. Paths are decoded text; attributes, the names that
/// come from certificates and the Skipvane identifier are byte texts.
class PLIX_EXPORT J2ME_PLIX_Manager {
public:
    J2ME_PLIX_Manager() = default;
    J2ME_PLIX_Manager(const QString& jarPath, const QString& jadPath, const QString& callerInfo,
                      const QString& midletUrl, AM_Global::Device device);
    Q_DISABLE_COPY_MOVE(J2ME_PLIX_Manager)

    /// Installs the suite, or updates the installed one of the same name and vendor; a failure is
    /// rolled back. Without `showUi` nothing is shown and every question counts as accepted.
    ///
    /// `installNotifyUrl` is always set, and `name` also when the manifest is unreadable; the rest
    /// only on success, after which the caller removes the crash-recovery marker.
    int install(bool& updating, int& suiteId, int& oldSuiteId, int& folderSize, QString& name,
                QString& suiteDir, QString& iconPath, QString& installNotifyUrl, bool showUi);

    /// Installs a factory suite without questions. The outputs are set as soon as the suite is
    /// recorded; when its push entries fail after that, the caller removes it. Either way the
    /// crash-recovery marker stays for the caller to remove once it is done. Gives -11, and changes
    /// nothing, when the suite is installed on the target device already.
    int preload(int& suiteId, int& folderSize, QString& name, QString& suiteDir, QString& iconPath);

    void setTargetDevice(AM_Global::Device device) { targetDevice = device; }
    void setTargetGroup(QString group) { targetGroup = std::move(group); }
    [[nodiscard]] AM_Global::Device getTargetDevice() const { return targetDevice; }
    [[nodiscard]] QString getTargetGroup() const { return targetGroup; }
    void setJavaHome(AM_Global::Device device);

    /// Makes the target device's directories and names its index and last-identifier file.
    int initialize();

    /// Looks for the installed suite with exactly this name and vendor, removing one that is
    /// broken, and picks `suiteId`: that suite's when it is on the target device, else a new one.
    int allocateID(J2ME_PLIX_MidletSuite& suite, bool& updating, QString& installedVersion);

    /// Make the directories below `suiteDir` and name the files in them.
    int genInstallPath();
    int genPreloadPath();

    /// Fills `suiteDir` with the JAR, the JAD and the icons. A source on the target device is
    /// moved, any other copied. Undoes nothing when it fails or the user cancels.
    int newInstall(J2ME_PLIX_MidletSuite& suite, UProgressDlg* dlg, bool showUi, bool updating);

    /// The same with links to the JAR and the JAD.
    int newPreload(J2ME_PLIX_MidletSuite& suite);

    /// Write the last identifier, the index line, registry.txt and the three record files. The
    /// .ss file comes last: a suite that has it is complete. An update then drops the line that
    /// its old version has on another device.
    int writeRegistry(J2ME_PLIX_MidletSuite& suite);
    int writePreloadRegistry(J2ME_PLIX_MidletSuite& suite);

    int writeApFile(J2ME_PLIX_MidletSuite& suite); ///< all attributes; -1 when there are none
    int writeIiFile();                             ///< origin and trust
    int writeSsFile();                             ///< permission levels; needs the index line

    /// Sets `map[key]` unless the value is empty.
    void insertAttrToMap(const QString& key, const QString& value, QMap<QString, QString>& map);

    /// Gives a moved JAR and JAD back to where they came from.
    int cancelMove();

    /// Removes `suiteDir` and brings the old version back; -2 when there is none.
    int restoreBackup();

    /// Deletes the dialog, if any, and removes this transaction's crash-recovery marker.
    int clearIdFile(UProgressDlg* dlg);

    // What the caller asked for.
    QString jadPath; ///< empty for a JAR alone
    QString jarPath;
    QString midletUrl;
    QString callerInfo;
    AM_Global::Device targetDevice = {}; ///< -1: ask the user
    QString targetGroup;                 ///< main-menu folder

    // Where the transaction stands.
    AM_Global::Device existingDevice = {};
    QString javaHome;
    bool updating = false;
    bool jarMoved = false;
    bool jadMoved = false;
    int trusted = 0;
    int keepData = 0; ///< 1: the old version's record stores go into the update
    int suiteId = 0;
    int existingSuiteId = 0; ///< -1 when no suite of this name and vendor was found

    // The target device's files.
    QString downloadAppsDir;
    QString jamInfoDir;
    QString maxSuiteIdPath;
    QString indexPath;

    // The suite's files.
    QString suiteDir;
    QString installedJadPath;
    QString installedJarPath;
    QString permFilePath; ///< named in registry.txt, never written
    QString registryPath;
    QString rmsDir;
    QString suiteIconPath;
    QString apPath;
    QString iiPath;
    QString ssPath;
    QString skipvaneSuiteId;

    // What a rollback restores from.
    QString oldSuiteDirBackup;
    QString maxSuiteIdBackup;
    QString indexBackup;

    // What goes into the records.
    QString jarUrl;
    QString description;
    QString domainName;
    QString signerName;
    QString domainCA;
    unsigned char pushDefault = 0;
    J2ME_SEC_Permission::Levels permissions = {}; ///< the levels that the suite starts with
    int ssReserved = 0;
    int heapSize = 0;
    QMap<QString, QString> jadAttributes;
    QMap<QString, QString> jarAttributes;
};
