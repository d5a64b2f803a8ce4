#include "platform/simulator/phone_folder.h"

#include "platform/am/am_global.h"
#include "platform/base/beneath.h"
#include "platform/base/shared_folder.h"
#include "platform/base/whole_file.h"
#include "platform/napi/network_profiles.h"
#include "platform/setup/setup_utility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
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

/// Tells which step of the layout failed, on which path, and why.
QString failureOf(const char* step, const QString& path, int error)
{
    return QString("%1 %2: %3").arg(step, path, QString::fromLocal8Bit(std::strerror(error)));
}

/// The path of an open directory, for a message.
QString pathOf(int dir)
{
    return QFileInfo(QString("/proc/self/fd/%1").arg(dir)).symLinkTarget();
}

/// A medium that keeps no owners or modes, as a FAT or exFAT card, gives every file those of its
/// mount and refuses any other, even to root. The phone then takes what it gives.
bool keepsNoOwners(int error)
{
    return error == EPERM;
}

/// Whether a memory card holds something other than a directory on the way to a folder of it. The
/// card is its owner's, and the library refuses what it cannot use there: the phone goes on
/// without that folder.
bool isBlockedOnCard(const QString& path, int error)
{
    return (error == ENOTDIR || error == ELOOP) && isOnMemoryCard(path);
}

/// Makes missing directories with one owner and mode, given through their descriptors, and keeps
/// the first step that failed.
class DirectoryMaker {
public:
    explicit DirectoryMaker(const Ownership& owner) : m_owner(owner) {}

    /// For a walk, which afterwards takes whatever stands at the name.
    MakeDirectory forWalk()
    {
        return {[this](int parent, const char* name) { return make(parent, name); }};
    }

    bool make(int parent, const char* name)
    {
        if (!makeDirectoryIn(parent, name, S_IRWXU))
            return errno != EEXIST && fail("making", parent, name);
        const UniqueFd dir = openIn(parent, name, O_RDONLY | O_DIRECTORY);
        if (!dir)
            return fail("opening", parent, name);
        // Started as root, the layout gives the directory the owner that it has on a phone; any
        // other program keeps it as its own.
        if (::geteuid() == 0 && ::fchown(dir.get(), m_owner.user, m_owner.group) != 0 &&
            !keepsNoOwners(errno))
            return fail("changing the owner of", parent, name);
        if (::fchmod(dir.get(), m_owner.mode) != 0 && !keepsNoOwners(errno))
            return fail("changing the mode of", parent, name);
        return true;
    }

    [[nodiscard]] const QString& failure() const { return m_failure; }

private:
    bool fail(const char* step, int parent, const char* name)
    {
        const int error = errno;
        if (m_failure.isEmpty())
            m_failure = failureOf(step, pathOf(parent) + '/' + QString::fromUtf8(name), error);
        return false;
    }

    Ownership m_owner;
    QString m_failure;
};

/// Makes a missing directory, and its missing parents as the system's, each in the directory that
/// holds it as the walk reached it, so that a link on the way leads nowhere. What stands there
/// already is kept. Gives the step that failed.
QString makeDirectory(const Directory& wanted)
{
    const QString path = QDir::cleanPath(wanted.path);
    DirectoryMaker parents(kSystem);
    const std::optional<Parent> parent = openParent(path, parents.forWalk());
    const int error = errno;
    if (!parents.failure().isEmpty())
        return parents.failure();
    if (!parent)
        return isBlockedOnCard(path, error) ? QString() : failureOf("reaching", path, error);

    DirectoryMaker directory(wanted.owner);
    struct stat found {};
    const char* name = parent->name.constData();
    if (::fstatat(parent->dir.get(), name, &found, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        directory.make(parent->dir.get(), name);
    if (!directory.failure().isEmpty())
        return directory.failure();
    if (openDirectory(path))
        return {};
    const int failure = errno;
    return isBlockedOnCard(path, failure) ? QString() : failureOf("opening", path, failure);
}

/// Makes the directories that hold the phone's folder, as any program makes its own.
QString makeHolder(const QString& root)
{
    const QString holder = QFileInfo(root).path();
    const MakeDirectory plain{
        [](int parent, const char* name) { return ::mkdirat(parent, name, 0777) == 0; }};
    return openDirectory(holder, plain) ? QString() : failureOf("making", holder, errno);
}

/// Moves a directory of the phone in one step, from the directory that holds it to the one that
/// will. Nothing that stands at the new name is replaced.
bool moveDirectory(const QString& from, const QString& to)
{
    const std::optional<Parent> source = openParent(from);
    const std::optional<Parent> target = source ? openParent(to) : std::nullopt;
    return target && ::renameat2(source->dir.get(), source->name.constData(), target->dir.get(),
                                 target->name.constData(), RENAME_NOREPLACE) == 0;
}

/// Links the phone's JAR tool to the installed one.
QString linkJarTool(const QString& jarTool)
{
    const QString installed = QStandardPaths::findExecutable("fastjar");
    if (installed.isEmpty())
        return failureOf("linking", jarTool + " to fastjar", ENOENT);
    const std::optional<Parent> parent = openParent(jarTool);
    if (!parent || ::symlinkat(installed.toUtf8().constData(), parent->dir.get(),
                               parent->name.constData()) != 0)
        return failureOf("linking", jarTool + " to " + installed, errno);
    return {};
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

Layout PhoneFolder::layOut() const
{
    makeCurrent();
    if (QFile::exists(path(kCardTakenOut)) && !insertCard())
        return {failureOf("putting the card back at", path(kCardInSlot), errno)};
    if (QString failure = makeHolder(m_root); !failure.isEmpty())
        return {failure};
    for (const Directory& directory : directoriesOf(*this))
        if (QString failure = makeDirectory(directory); !failure.isEmpty())
            return {failure};
    return {provision()};
}

void PhoneFolder::makeCurrent() const
{
    qputenv("UQX_ROOT", m_root.toUtf8());
    for (const auto& variable : kVariables)
        qputenv(variable.name, path(variable.directory).toUtf8());
}

bool PhoneFolder::removeCard() const
{
    return moveDirectory(path(kCardInSlot), path(kCardTakenOut));
}

bool PhoneFolder::insertCard() const
{
    return moveDirectory(path(kCardTakenOut), path(kCardInSlot));
}

QString PhoneFolder::provision() const
{
    const QString jarTool = path("/usr/SYSjava/fastjar");
    if (!QFile::exists(jarTool))
        if (QString failure = linkJarTool(jarTool); !failure.isEmpty())
            return failure;
    const QString policy = path("/uqxlocal/policy/.policy/_devdomain.txt");
    if (!QFile::exists(policy) && replaceFile(policy, kDevicePolicy) != Replaced::Yes)
        return failureOf("writing", policy, errno);
    const QString profiles = path("/etc/uqx/network");
    if (!QFile::exists(profiles) && !setNetworkProfiles({"Internet", "Operator WAP"}))
        return failureOf("writing", profiles, errno);
    for (const auto& usual : kSwitches)
        if (!supplySwitch(usual))
            return failureOf("setting switch", QString::number(usual.first), errno);
    return {};
}

} // namespace uqx
