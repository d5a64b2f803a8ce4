#include "platform/simulator/phone_folder.h"

#include "platform/am/am_global.h"
#include "platform/base/whole_file.h"
#include "platform/napi/network_profiles.h"
#include "platform/setup/setup_utility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <tuple>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace uqx {
namespace {

/// Each variable names a directory of the phone.
constexpr std::pair<const char*, const char*> kVariables[] = {
    {"FLASH_MOUNT_PATH", "/diska/"},
    {"CARD1_MOUNT_PATH", "/mmc/mmca1/"},
    {"CARD2_MOUNT_PATH", "/mmc/mmcb1/"},
    {"JAVA_HOME_FLASH", "/diska/.system/java"},
    {"JAVA_HOME_CARD1", "/mmc/mmca1/.system/java"},
    {"JAVA_HOME_CARD2", "/mmc/mmcb1/.system/java"},
    {"JAVA_HOME_PRELOAD", "/diska/.preload"},
    {"UQX_LOCAL_APP_WRITE_PATH", "/uqxlocal/download/"},
    {"MIDP_SYSDIR", "/uqxlocal/download/java"},
    {"J2ME_SECURITY_DIR", "/uqxlocal/download/java"},
    {"J2ME_POLICY_DIR", "/uqxlocal/policy"},
};

constexpr const char* kOtherDirectories[] = {
    "/etc/uqx", "/tmp",          "/uqxlocal/policy/.policy", "/usr/SYSjava", "/var/lib",
    "/var/log", "/var/run/qcop",
};

constexpr std::pair<int, bool> kSwitches[] = {
    {157, false}, // a descriptor's next URL is handed to the caller
    {159, true},  // the settings offer "Do not remove"
    {162, true},  // native packages may be installed
    {207, false}, // installs from a local descriptor are forbidden
};

constexpr char kCardInSlot[] = "/mmc/mmca1";
constexpr char kCardTakenOut[] = "/var/lib/card1";
constexpr char kDevicePolicy[] = "domain: Untrusted\ntype: 4\n";

// The phone's own user, which a program started as root becomes for some of its work.
constexpr uid_t kPhoneUser = 2000;
constexpr gid_t kPhoneGroup = 233;
constexpr mode_t kDirectoryMode = 0775;

bool makeDirectory(const QString& path)
{
    const QFileInfo directory(QDir::cleanPath(path));
    if (directory.exists())
        return directory.isDir();
    const QByteArray name = directory.filePath().toUtf8();
    if (!makeDirectory(directory.path()) || ::mkdir(name.constData(), kDirectoryMode) != 0)
        return false;
    // Only root can give it away, and only root can become that user.
    std::ignore = ::chown(name.constData(), kPhoneUser, kPhoneGroup);
    return ::chmod(name.constData(), kDirectoryMode) == 0;
}

bool supplySwitch(const std::pair<int, bool>& usual)
{
    int value = 0;
    return getFlexBit(usual.first, &value) == 0 || setFlexBit(usual.first, usual.second);
}

} // namespace

PhoneFolder::PhoneFolder(const QString& root) : m_root(QDir::cleanPath(QDir(root).absolutePath()))
{}

bool PhoneFolder::layOut() const
{
    makeCurrent();
    if (QFile::exists(path(kCardTakenOut)) && !insertCard())
        return false;
    return QDir().mkpath(QFileInfo(m_root).path()) &&
           std::ranges::all_of(directories(), makeDirectory) && provision();
}

void PhoneFolder::makeCurrent() const
{
    qputenv("UQX_ROOT", m_root.toUtf8());
    for (const auto& [name, directory] : kVariables)
        qputenv(name, path(directory).toUtf8());
}

bool PhoneFolder::removeCard() const
{
    return QDir().rename(path(kCardInSlot), path(kCardTakenOut));
}

bool PhoneFolder::insertCard() const
{
    return QDir().rename(path(kCardTakenOut), path(kCardInSlot));
}

QStringList PhoneFolder::directories() const
{
    QStringList all{AM_Global::getAppWriteAmDir(), AM_Global::getPreloadDir(),
                    AM_Global::getInstalledThemeDir()};
    for (const AM_Global::Device device : {AM_Global::Phone, AM_Global::Card1, AM_Global::Card2})
        all << AM_Global::getInstalledQtDir(device) << AM_Global::getInstalledQtTmpDir(device);
    for (const auto& variable : kVariables)
        all << path(variable.second);
    for (const char* directory : kOtherDirectories)
        all << path(directory);
    return all;
}

bool PhoneFolder::provision() const
{
    const QString jarTool = path("/usr/SYSjava/fastjar");
    const QString policy = path("/uqxlocal/policy/.policy/_devdomain.txt");
    const QString profiles = path("/etc/uqx/network");
    return (QFile::exists(jarTool) ||
            QFile::link(QStandardPaths::findExecutable("fastjar"), jarTool)) &&
           (QFile::exists(policy) || replaceFile(policy, kDevicePolicy) == Replaced::Yes) &&
           (QFile::exists(profiles) || setNetworkProfiles({"Internet", "Operator WAP"})) &&
           std::ranges::all_of(kSwitches, supplySwitch);
}

} // namespace uqx
