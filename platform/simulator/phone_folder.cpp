#include "platform/simulator/phone_folder.h"

#include "platform/am/am_global.h"
#include "platform/base/shared_folder.h"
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

/// Who owns a directory of the phone, and what the others may do in it.
struct Ownership {
    uid_t user;
    gid_t group;
    mode_t mode;
};

// The system's own directories, which no other user may change.
constexpr Ownership kSystem{0, 0, 0755};
// The Java area belongs to the Java runtime and is shared by every program of the phone: anyone
// adds entries there, and only their owners move them.
constexpr Ownership kJavaArea{kJavaRuntimeUser, kJavaRuntimeGroup, 01777};
// Like any /tmp.
constexpr Ownership kScratch{0, 0, 01777};
// A memory card is mounted for the phone's programs, whose group may write it whole.
constexpr Ownership kCard{0, kJavaRuntimeGroup, 0775};
// The application manager's databases, in which the first boot registers the factory suites as
// the phone's user and group. The folder itself stays where the system put it.
constexpr Ownership kAppManager{0, kJavaRuntimeGroup, 0775};

/// Each variable names a directory of the phone.
constexpr struct {
    const char* name;
    const char* directory;
    Ownership owner;
} kVariables[] = {
    {"FLASH_MOUNT_PATH", "/diska/", kSystem},
    {"CARD1_MOUNT_PATH", "/mmc/mmca1/", kCard},
    {"CARD2_MOUNT_PATH", "/mmc/mmcb1/", kCard},
    {"JAVA_HOME_FLASH", "/diska/.system/java", kJavaArea},
    {"JAVA_HOME_CARD1", "/mmc/mmca1/.system/java", kJavaArea},
    {"JAVA_HOME_CARD2", "/mmc/mmcb1/.system/java", kJavaArea},
    {"JAVA_HOME_PRELOAD", "/diska/.preload", kJavaArea},
    {"UQX_LOCAL_APP_WRITE_PATH", "/uqxlocal/download/", kSystem},
    {"MIDP_SYSDIR", "/uqxlocal/download/java", kJavaArea},
    {"J2ME_SECURITY_DIR", "/uqxlocal/download/java", kJavaArea},
    {"J2ME_POLICY_DIR", "/uqxlocal/policy", kSystem},
};

constexpr const char* kOtherDirectories[] = {
    "/etc/uqx", "/uqxlocal/policy/.policy", "/usr/SYSjava", "/var/lib", "/var/log", "/var/run/qcop",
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

struct Directory {
    QString path;
    Ownership owner;
};

/// Makes a missing directory, and its missing parents as the system's. Started as root, it gives
/// the directory the owner that it has on a phone; any other program keeps it as its own.
bool makeDirectory(const Directory& wanted)
{
    const QFileInfo directory(QDir::cleanPath(wanted.path));
    if (directory.exists())
        return directory.isDir();
    const QByteArray name = directory.filePath().toUtf8();
    if (!makeDirectory({directory.path(), kSystem}) || ::mkdir(name.constData(), S_IRWXU) != 0)
        return false;
    if (::geteuid() == 0 && ::chown(name.constData(), wanted.owner.user, wanted.owner.group) != 0)
        return false;
    return ::chmod(name.constData(), wanted.owner.mode) == 0;
}

QList<Directory> directoriesOf(const PhoneFolder& phone)
{
    QList<Directory> all{{phone.path("/tmp"), kScratch}};
    for (const auto& variable : kVariables)
        all.append({phone.path(variable.directory), variable.owner});
    all.append({AM_Global::getAppWriteAmDir(), kAppManager});
    QStringList system{AM_Global::getPreloadDir(), AM_Global::getInstalledThemeDir()};
    for (const AM_Global::Device device : {AM_Global::Phone, AM_Global::Card1, AM_Global::Card2})
        system << AM_Global::getInstalledQtDir(device) << AM_Global::getInstalledQtTmpDir(device);
    for (const char* directory : kOtherDirectories)
        system << phone.path(directory);
    for (const QString& directory : system)
        all.append({directory, kSystem});
    return all;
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
           std::ranges::all_of(directoriesOf(*this), makeDirectory) && provision();
}

void PhoneFolder::makeCurrent() const
{
    qputenv("UQX_ROOT", m_root.toUtf8());
    for (const auto& variable : kVariables)
        qputenv(variable.name, path(variable.directory).toUtf8());
}

bool PhoneFolder::removeCard() const
{
    return QDir().rename(path(kCardInSlot), path(kCardTakenOut));
}

bool PhoneFolder::insertCard() const
{
    return QDir().rename(path(kCardTakenOut), path(kCardInSlot));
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
