/*
 * Runs the install engine for interactive, silent and factory installs and turns its result into
 * what the caller reports. An ordinary install first sets failure values, then checks the two file
 * names, reads the next URL, and only then hands the files to a J2ME_PLIX_Manager. Device and
 * group go in with the call and come back as the engine used them. A factory install takes a
 * shorter way: it prepares the JAR first and returns the code of preload() unmapped.
 */
#include "frontend/install.h"

#include "engine/delete_notify_list.h"
#include "engine/manager.h"
#include "engine/status_messages.h"
#include "frontend/package_format.h"
#include "package/status.h"
#include "package/suite_properties.h"
#include "platform/setup/setup_utility.h"
#include "storage/pick_up.h"

#include <QFileInfo>

using namespace plix;

namespace {

constexpr int kNextUrlSwitch = 157;

bool areSuiteFiles(const QString& jarPath, const QString& jadPath, bool showUi)
{
    // A wrong extension or a missing descriptor fails without a message; only a missing JAR is
    // shown to the user.
    const bool jadIsFine = jadPath.isEmpty() || isDescriptorFile(jadPath);
    if (!jadIsFine || !jarPath.endsWith(kJarExtension, Qt::CaseInsensitive))
        return false;

    const bool jarExists = QFileInfo::exists(jarPath);
    if (!jarExists && showUi)
        J2ME_PLIX_Error_Message(Status::InvalidJar);
    return jarExists;
}

QString nextUrlOf(const QString& jadPath)
{
    int isOn = 0;
    getFlexBit(kNextUrlSwitch, &isOn);
    if (isOn != 1)
        return {};

    J2ME_PLIX_SuiteProperties descriptor;
    descriptor.parseFile(jadPath);
    return descriptor.nextUrl;
}

/// What the user and the download server are told of the engine's result.
int reportedStatus(int result)
{
    if (result == Status::Ok)
        return Status::Success;
    // Other engine codes mean nothing to the user or the server, so they collapse into
    // GeneralFailure.
    const bool isMeaningful = Status::isOtaStatus(result) || result == Status::AlreadyInstalled ||
                              result == Status::SuiteRunning;
    return isMeaningful ? result : Status::GeneralFailure;
}

} // namespace

void J2ME_PLIX_Install_New(const QString& jarPath, const QString& jadPath,
                           const QString& callerInfo, const QString& midletUrl,
                           AM_Global::Device& device, QString& group, bool& updating, int& suiteId,
                           int& oldSuiteId, int& folderSize, QString& name, QString& suiteDir,
                           QString& iconPath, int& status, QString& installNotifyUrl,
                           int& otaTimeout, QList<QString>& deleteNotifyUrls, QString& nextUrl,
                           bool showUi)
{
    updating = false;
    suiteId = oldSuiteId = -1;
    folderSize = 0;
    name = suiteDir = iconPath = installNotifyUrl = "";
    // Stands until the engine has run, so the early return below needs no status of its own.
    status = Status::GeneralFailure;
    SETUP_Utility::getJavaOTATimeout(otaTimeout);
    // Appended, not assigned: what the caller's list held stays, and the list grows even when the
    // files are refused below.
    deleteNotifyUrls += queuedDeleteNotifications();
    if (!areSuiteFiles(jarPath, jadPath, showUi))
        return;
    // Must come before the install, which may move the descriptor away from this path.
    nextUrl = nextUrlOf(jadPath);

    J2ME_PLIX_Manager manager(jarPath, jadPath, callerInfo, midletUrl, device);
    // An interactive install does not pass on the caller's group; its value is merely overwritten
    // at the end.
    if (!showUi)
        manager.setTargetGroup(group);
    status = reportedStatus(manager.install(updating, suiteId, oldSuiteId, folderSize, name,
                                            suiteDir, iconPath, installNotifyUrl, showUi));
    // Copied back even when the engine failed, but not after the early return above.
    device = manager.getTargetDevice();
    group = manager.getTargetGroup();
}

void J2ME_PLIX_Install_New(const QString& jarPath, const QString& jadPath,
                           const QString& callerInfo, const QString& midletUrl,
                           AM_Global::Device& device, QString& group, bool& updating, int& suiteId,
                           int& oldSuiteId, int& folderSize, QString& name, QString& suiteDir,
                           QString& iconPath, int& status, QString& installNotifyUrl,
                           int& otaTimeout, QList<QString>& deleteNotifyUrls)
{
    QString nextUrl;
    J2ME_PLIX_Install_New(jarPath, jadPath, callerInfo, midletUrl, device, group, updating, suiteId,
                          oldSuiteId, folderSize, name, suiteDir, iconPath, status,
                          installNotifyUrl, otaTimeout, deleteNotifyUrls, nextUrl, true);
}

int J2ME_PLIX_Install_Preload(const QString& jarPath, const QString& jadPath,
                              AM_Global::Device device, int& suiteId, int& folderSize,
                              QString& name, QString& suiteDir, QString& iconPath)
{
    QString preparedJar;
    // Whatever goes wrong here is reported as InvalidJar, with the outputs still untouched.
    if (J2ME_PLIX_ProcessJarBeforeInstall(jarPath, preparedJar) != Status::Ok)
        return Status::InvalidJar;
    return J2ME_PLIX_Manager(preparedJar, jadPath, {}, {}, device)
        .preload(suiteId, folderSize, name, suiteDir, iconPath);
}
