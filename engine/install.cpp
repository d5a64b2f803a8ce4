// The install and update transaction.

#include "engine/backups.h"
#include "engine/install_dialog.h"
#include "engine/install_progress.h"
#include "engine/install_questions.h"
#include "engine/manager.h"
#include "engine/menu_folders.h"
#include "engine/push_client.h"
#include "engine/push_entries.h"
#include "engine/push_request.h"
#include "engine/recovery.h"
#include "engine/saved_data.h"
#include "engine/steps.h"
#include "engine/suite_facts.h"
#include "engine/suite_layout.h"
#include "engine/undo_log.h"
#include "package/byte_text.h"
#include "package/status.h"
#include "security/permission_store.h"
#include "storage/devices.h"
#include "storage/file_io.h"
#include "storage/file_utils.h"
#include "storage/markers.h"
#include "storage/registry.h"
#include "storage/saturate.h"
#include "storage/space_rule.h"
#include "storage/suite_index.h"
#include "storage/suite_queries.h"
#include "storage/version.h"

#include <QFileInfo>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

using namespace plix;

namespace {

using Permission = J2ME_SEC_Permission;
using Properties = J2ME_PLIX_SuiteProperties;

/// One run of J2ME_PLIX_Manager::install. Each step that changes something logs how to undo it.
class Transaction {
public:
    Transaction(J2ME_PLIX_Manager& manager, J2ME_PLIX_MidletSuite& suite, bool showUi)
        : m_manager(manager), m_suite(suite), m_showUi(showUi)
    {}

    int run();

private:
    int prepare();
    int checkPackage();
    int confirmSigner();
    int chooseDevice();
    int checkFreeSpace();
    int checkVersion();
    int refuseRunningSuite();

    int carryOut();
    int showProgress();
    int checkPlatform();
    int decideOnOldData();
    int askAboutPushEntries();
    int begin();
    int replacePushEntries();
    int makeRoom();
    int placeFiles();
    int carryOverData();
    int writeRecords();
    int storePushGrant();
    int passTheEnd();
    void cleanUp();
    void giveUp();

    [[nodiscard]] bool confirmed(const Question& question) const
    {
        return !m_showUi || confirm(question);
    }
    /// Asks while the other programs go on with their transactions. False, having changed
    /// nothing, when the lock cannot be had back, or when one of them was cut off meanwhile and
    /// left a marker, which the next transaction is to settle first.
    [[nodiscard]] bool askedFreely(const std::function<void()>& ask) const;
    /// The same for a question whose answer is a status.
    [[nodiscard]] int askFreely(const std::function<int()>& question) const;
    int allocateAgain();
    [[nodiscard]] InstallProgress progress() const;

    J2ME_PLIX_Manager& m_manager;
    J2ME_PLIX_MidletSuite& m_suite;
    const bool m_showUi;
    Permission::Levels m_granted = {};
    QString m_installedVersion;
    bool m_pushGranted = false;
    bool m_wroteMarker = false; ///< from the start of the write on: one that fails may leave it
    PushEntries m_pushEntries;
    std::unique_ptr<UProgressDlg> m_dialog;
    UndoLog m_undo;
};

int Transaction::run()
{
    // Between the first look at the index and the last write, no other program's move or removal
    // may change the devices.
    const TransactionLock lock;
    if (!lock.isHeld())
        return Status::GeneralFailure;
    const PushExchanges exchanges;
    if (const int status = prepare(); status != Status::Ok)
        return status;

    const int status = carryOut();
    if (status == Status::Ok)
        cleanUp();
    else
        giveUp();
    return status;
}

/// Undoes what was done, and then takes the marker away; else the marker stays, and the next
/// transaction tries again. A marker there before this one wrote its own is another program's.
void Transaction::giveUp()
{
    if (m_undo.rollBack() && m_wroteMarker)
        m_manager.clearIdFile(m_dialog.release());
}

/// The checks and questions that leave nothing to undo.
int Transaction::prepare()
{
    return inOrder({
        [&] { return checkPackage(); },
        [&] { return authenticateSuite(m_manager, m_suite, Trust::Earned, m_granted); },
        [&] { return confirmSigner(); },
        [&] { return chooseDevice(); },
        [&] { return settleInterruptedInstall(); },
        [&] { return checkFreeSpace(); },
        [&] { return m_manager.initialize(); },
        [&] { return m_manager.allocateID(m_suite, m_manager.updating, m_installedVersion); },
        [&] { return checkVersion(); },
        [&] { return refuseRunningSuite(); },
    });
}

/// The questions come before the marker, so that the other programs' transactions may run while
/// the user decides. Once the marker is down, only the cancel question is asked, and they wait.
int Transaction::carryOut()
{
    return inOrder({
        [&] { return showProgress(); },
        [&] { return checkPlatform(); },
        [&] { return askFreely([&] { return progress().pass(Milestone::Checked); }); },
        [&] { return decideOnOldData(); },
        [&] { return askAboutPushEntries(); },
        [&] { return m_showUi ? allocateAgain() : Status::Ok; },
        [&] { return begin(); },
        [&] { return replacePushEntries(); },
        [&] { return progress().pass(Milestone::PushRegistered); },
        [&] { return makeRoom(); },
        [&] { return writingToDevice([&] { return placeFiles(); }); },
        [&] { return writingToDevice([&] { return carryOverData(); }); },
        [&] { return progress().pass(Milestone::ReadyToRecord); },
        [&] { return writingToDevice([&] { return writeRecords(); }); },
        [&] { return storePushGrant(); },
        [&] { return passTheEnd(); },
    });
}

InstallProgress Transaction::progress() const
{
    return {m_dialog.get(), m_showUi,
            cancelQuestion(m_suite, m_manager.updating ? Cancelling::Update : Cancelling::Install)};
}

bool Transaction::askedFreely(const std::function<void()>& ask) const
{
    if (!m_showUi) {
        ask();
        return true;
    }
    // A removal cut off meanwhile may be of the suite that the question was about.
    const auto leftovers = [] {
        return std::tuple(readInstallMarker(), readUpdateMarker(), readRemovalMarker());
    };
    const auto before = leftovers();
    TransactionPause pause;
    ask();
    if (!pause.resume())
        return false;
    // One that another program settled meanwhile is gone for good; only a new one would be lost.
    const auto [install, update, removal] = leftovers();
    const auto& [installBefore, updateBefore, removalBefore] = before;
    return (!install || install == installBefore) && (!update || update == updateBefore) &&
           (!removal || removal == removalBefore);
}

int Transaction::askFreely(const std::function<int()>& question) const
{
    int answer = Status::Ok;
    // A refusal stands: nothing was begun that the other programs could have upset.
    const bool isFree = askedFreely([&] { answer = question(); });
    return isFree || answer != Status::Ok ? answer : Status::GeneralFailure;
}

/// Allocates the identifier once more after the user has answered: another program may have
/// moved, removed or installed suites meanwhile, and the card that the suite goes to may have been
/// pulled out. The suite to be replaced, if any, must still be the one that the questions were
/// about; else the phone changed while the user was asked, which fails as a marker left meanwhile
/// does.
int Transaction::allocateAgain()
{
    if (!isDevicePresent(m_manager.targetDevice))
        return Status::GeneralFailure;
    const bool askedToUpdate = m_manager.updating;
    const int askedId = m_manager.existingSuiteId;
    const QString askedVersion = m_installedVersion;
    if (const int status = m_manager.allocateID(m_suite, m_manager.updating, m_installedVersion);
        status != Status::Ok)
        return status;
    const bool isSameSuite = m_manager.updating == askedToUpdate &&
                             (!askedToUpdate || (m_manager.existingSuiteId == askedId &&
                                                 m_installedVersion == askedVersion));
    return isSameSuite ? Status::Ok : Status::GeneralFailure;
}

int Transaction::checkPackage()
{
    if (const int status = m_suite.validateSuite(); status != Status::Ok)
        return status;
    noteRecordValues(m_manager, m_suite);
    return canBeRecorded(m_manager, *m_suite.getJarProps()) ? Status::Ok : Status::InvalidJar;
}

int Transaction::confirmSigner()
{
    return askFreely([&] {
        if (!m_manager.trusted)
            return confirmed(unsignedSuiteWarning(m_suite)) ? Status::Ok : Status::UserCancelled;
        if (m_showUi)
            showSigner(m_suite, m_manager.signerName);
        return Status::Ok;
    });
}

/// False when the user would rather cancel.
bool askForDevice(J2ME_PLIX_Manager& manager, const J2ME_PLIX_MidletSuite& suite)
{
    if (!AM_InstallDlg::deviceMounted(AM_Global::Card1)) {
        manager.setTargetDevice(AM_Global::Phone);
        manager.setTargetGroup(MenuFolder::kJava);
        return true;
    }

    AM_InstallDlg chooser(AM_InstallDlg::JavaSuite, displayName(suite), 0);
    while (chooser.exec() != QDialog::Accepted) {
        if (ask(cancelQuestion(suite, Cancelling::Install)))
            return false;
    }
    manager.setTargetDevice(static_cast<AM_Global::Device>(chooser.getDevice()));
    manager.setTargetGroup(AM_Global::TRVNFlexBitEnable() ? MenuFolder::kOperatorGroup
                                                          : MenuFolder::kJava);
    return true;
}

int Transaction::chooseDevice()
{
    const bool mustAsk = m_showUi && m_manager.targetDevice == AM_Global::NoDevice;
    const auto chooseOrCancel = [&] {
        return askForDevice(m_manager, m_suite) ? Status::Ok : Status::UserCancelled;
    };
    if (const int status = mustAsk ? askFreely(chooseOrCancel) : Status::Ok; status != Status::Ok)
        return status;
    m_manager.setJavaHome(m_manager.targetDevice);
    return isDevicePresent(m_manager.targetDevice) ? Status::Ok : Status::GeneralFailure;
}

int Transaction::checkFreeSpace()
{
    const Properties* const descriptor = m_suite.getJadProps();
    const SuiteSizes sizes = {.programSpace = descriptor ? descriptor->programSpace : 0,
                              .dataSpace = descriptor ? descriptor->dataSpace : 0,
                              .jarSize = QFileInfo(m_manager.jarPath).size(),
                              .dataSize = effective(m_suite, &Properties::dataSize)};
    if (sizes.declared() < 0)
        return Status::InvalidDescriptor;
    return hasRoomFor(m_manager.targetDevice, spaceNeeded(sizes)) ? Status::Ok
                                                                  : Status::InsufficientMemory;
}

int Transaction::checkVersion()
{
    if (!m_manager.updating)
        return Status::Ok;
    const QString& offered = m_suite.getJarProps()->version;
    const int order = J2ME_PLIX_CompareVersion(m_installedVersion, offered);
    if (order > 0)
        return Status::AlreadyInstalled;

    // With a descriptor, its preview has asked already.
    if (!m_showUi || !m_manager.jadPath.isEmpty())
        return Status::Ok;
    const QString name = displayName(m_suite);
    const Question question = order == 0
                                  ? sameVersionQuestion(name)
                                  : newerVersionQuestion(name, decodeByteText(m_installedVersion),
                                                         decodeByteText(offered));
    const int answer =
        askFreely([&] { return ask(question) ? Status::Ok : Status::UserCancelled; });
    return answer == Status::Ok ? allocateAgain() : answer;
}

int Transaction::refuseRunningSuite()
{
    const int running = J2ME_PLIX_GetRunningId();
    if (running == Status::IoError)
        return Status::IoError;
    return running >= 0 && running == m_manager.existingSuiteId ? Status::SuiteRunning : Status::Ok;
}

int Transaction::showProgress()
{
    m_dialog = makeProgressDialog(displayName(m_suite), m_manager.updating);
    progress().reach(Milestone::Started);
    return Status::Ok;
}

int Transaction::begin()
{
    if (!m_manager.updating) {
        m_wroteMarker = true;
        return ioStatus(writeInstallMarker(m_manager.suiteId));
    }

    // Once the marker exists, any backup is taken for this transaction's own.
    const QString oldHome = J2ME_PLIX_GetSuiteHome(m_manager.existingSuiteId);
    m_manager.oldSuiteDirBackup = backupOf(oldHome);
    discardDeviceBackups(m_manager.existingDevice);
    if (!isOwnSuiteHome(m_manager.existingSuiteId, oldHome) ||
        !removeSuiteDirectory(m_manager.oldSuiteDirBackup))
        return Status::IoError;
    m_wroteMarker = true;
    return ioStatus(writeUpdateMarker({m_manager.existingSuiteId, m_manager.suiteId}));
}

int Transaction::checkPlatform()
{
    const QString& configuration = effective(m_suite, &Properties::configuration);
    const QString& profile = effective(m_suite, &Properties::profile);
    const bool supported =
        (configuration.contains("CLDC-1.0") || configuration.contains("CLDC-1.1")) &&
        (profile.contains("MIDP-1.0") || profile.contains("MIDP-2.0"));
    return supported ? Status::Ok : Status::IncompatibleProfile;
}

int Transaction::decideOnOldData()
{
    if (!m_manager.updating)
        return Status::Ok;

    int wasTrusted = 0;
    QString oldSigner;
    QString oldJarUrl;
    if (J2ME_PLIX_GetSecurityInfo(m_manager.existingSuiteId, wasTrusted, oldSigner, oldJarUrl) !=
        Status::Ok)
        return Status::Failed;
    if (wasTrusted && !m_manager.trusted)
        return Status::AuthorizationFailure;

    const bool sameSource = !m_manager.jarUrl.isEmpty() && m_manager.jarUrl == oldJarUrl;
    const bool sameSigner = wasTrusted && m_manager.signerName == oldSigner;
    m_manager.keepData = sameSource || sameSigner;
    const bool asked = m_manager.keepData ||
                       askedFreely([&] { m_manager.keepData = confirmed(keepDataQuestion()); });
    return asked ? Status::Ok : Status::GeneralFailure;
}

int Transaction::askAboutPushEntries()
{
    if (const int status = checkPushEntries(m_suite.getJadProps(), m_granted, m_pushEntries);
        status != Status::Ok)
        return status;
    if (m_pushEntries.isEmpty())
        return Status::Ok;
    return askFreely([&] {
        if (!confirmed(pushChargesQuestion()))
            return Status::AuthorizationFailure;
        // Asked only where a domain's table makes BLANKET the default; at present none does.
        m_pushGranted = m_granted[Permission::kPushRegistry] == Permission::BLANKET &&
                        confirmed(pushAutoStartQuestion());
        return Status::Ok;
    });
}

int Transaction::replacePushEntries()
{
    m_undo.add([this] {
        unRegPush(m_manager.suiteId);
        if (m_manager.updating)
            restorePushEntries(m_manager.existingSuiteId);
        return true;
    });
    if (m_manager.updating)
        unRegPush(m_manager.existingSuiteId);
    return registerPushEntries(m_manager.suiteId, m_pushEntries);
}

/// Names the new directory and, in an update, moves the old one aside.
int Transaction::makeRoom()
{
    m_manager.suiteDir = suiteHomeIn(m_manager.javaHome, m_manager.suiteId, SuiteArea::Downloaded);
    if (!isOwnSuiteHome(m_manager.suiteId, m_manager.suiteDir))
        return Status::IoError;
    if (!m_manager.updating) {
        m_undo.add([this] { return removeSuiteDirectory(m_manager.suiteDir); });
        return Status::Ok;
    }

    const QString oldHome = J2ME_PLIX_GetSuiteHome(m_manager.existingSuiteId);
    if (!isOwnSuiteHome(m_manager.existingSuiteId, oldHome))
        return Status::IoError;
    // Moved but not flushed, the old version is aside all the same, and must come back.
    const Replaced aside = movePath(oldHome, m_manager.oldSuiteDirBackup);
    if (aside != Replaced::No)
        m_undo.add([this] { return m_manager.restoreBackup() == Status::Ok; });
    if (aside != Replaced::Yes)
        return Status::IoError;
    progress().reach(Milestone::OldVersionAside);
    return Status::Ok;
}

int Transaction::placeFiles()
{
    m_undo.add([this] { return m_manager.cancelMove() == Status::Ok; });
    return m_manager.newInstall(m_suite, m_dialog.get(), m_showUi, m_manager.updating);
}

int Transaction::carryOverData()
{
    if (m_manager.keepData) {
        const Origin origin = originOf(m_manager.existingDevice, m_manager.targetDevice);
        const int status = copySavedData(m_manager.oldSuiteDirBackup, m_manager.suiteDir, origin);
        if (status != Status::Ok)
            return status;
    }
    if (const int status = progress().pass(Milestone::FilesPlaced); status != Status::Ok)
        return status;
    return m_manager.updating ? progress().pass(Milestone::DataCarriedOver) : Status::Ok;
}

int Transaction::writeRecords()
{
    // The suite's files must be on the medium before a record names the suite, or a power cut
    // could leave a listed suite with an empty JAR, and in an update give up the old version for
    // it.
    if (!flushFileSystem(m_manager.suiteDir))
        return Status::IoError;
    if (!backUpDeviceFiles(m_manager, m_undo))
        return Status::IoError;

    // Were the rollback itself cut off, this file would make the suite pass for complete. By the
    // time it goes, the old version has its line on the other device back.
    m_undo.add([this] { return removeFile(m_manager.ssPath); });
    const bool changesDevice =
        m_manager.updating && m_manager.existingDevice != m_manager.targetDevice;
    if (changesDevice && !backUpFile(indexPathOf(m_manager.existingDevice), m_undo))
        return Status::IoError;
    return m_manager.writeRegistry(m_suite);
}

int Transaction::passTheEnd()
{
    // Once they are written, a cancel takes an update's records back, and a store of its suite
    // beside the question must fail. Should that not be made known, no store goes on meanwhile.
    std::optional<UndoableRecords> undoable;
    if (m_manager.updating)
        undoable.emplace();
    const bool storesMayGoOn = !undoable || undoable->isHeld();
    return progress().pass(Milestone::Done, storesMayGoOn ? InstallProgress::Stores::GoOn
                                                          : InstallProgress::Stores::Wait);
}

int Transaction::storePushGrant()
{
    const bool stored =
        !m_pushGranted || J2ME_PLIX_SetPermission(m_manager.suiteId, Permission::kPushRegistry,
                                                  Permission::BLANKET_GRANTED) == Status::Ok;
    return stored ? Status::Ok : Status::AuthorizationFailure;
}

void Transaction::cleanUp()
{
    m_dialog.reset();
    // A source on the target device is the suite's now, and gives up its own name.
    for (const auto& [takenOver, source] : {std::pair{m_manager.jarMoved, m_manager.jarPath},
                                            std::pair{m_manager.jadMoved, m_manager.jadPath}}) {
        if (takenOver)
            removeFile(source);
    }
    discardDeviceBackups(m_manager.targetDevice);
    if (m_manager.updating) {
        discardDeviceBackups(m_manager.existingDevice);
        removeSuiteDirectory(m_manager.oldSuiteDirBackup);
    }
}

} // namespace

int J2ME_PLIX_Manager::install(bool& updating, int& suiteId, int& oldSuiteId, int& folderSize,
                               QString& name, QString& suiteDir, QString& iconPath,
                               QString& installNotifyUrl, bool showUi)
{
    J2ME_PLIX_MidletSuite suite(jarPath, jadPath);
    installNotifyUrl = "";
    if (!hasManifest(suite)) {
        if (suite.getJadProps() && !suite.getJadProps()->name.isEmpty())
            name = suite.getJadProps()->name;
        return Status::InvalidJar;
    }
    installNotifyUrl += effective(suite, &Properties::installNotify);

    if (const int status = Transaction(*this, suite, showUi).run(); status != Status::Ok)
        return status;

    updating = this->updating;
    suiteId = this->suiteId;
    oldSuiteId = existingSuiteId;
    folderSize = saturated<int>(J2ME_PLIX_GetFolderSize(this->suiteDir));
    name = suite.getJarProps()->name;
    suiteDir = this->suiteDir;
    iconPath = relativeIconPath(*this);
    return Status::Ok;
}

int J2ME_PLIX_Manager::clearIdFile(UProgressDlg* dlg)
{
    delete dlg;
    return ioStatus(removeMarker(updating ? Marker::Update : Marker::Install));
}
