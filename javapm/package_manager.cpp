#include "javapm/package_manager.h"

#include "frontend/tar_check.h"
#include "frontend/work_directory.h"
#include "javapm/app_database.h"
#include "package/byte_text.h"
#include "platform/base/shared_folder.h"
#include "platform/config/uconfig.h"
#include "storage/file_io.h"
#include "storage/process.h"
#include "storage/saturate.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>

using namespace plix;

namespace {

constexpr std::chrono::microseconds kPollInterval{500};

/// A package smaller than this needs its size once more as headroom, any other kLargeHeadroom.
constexpr qint64 kSmallPackageLimit = 102400;
constexpr qint64 kLargeHeadroom = 204800;

/// As a directory made by QDir, before the file-creation mask, but never one that others may write.
constexpr mode_t kNewDirectoryMode = 0775;

struct Room {
    quint64 freeBytes = 0;
    qint64 blockSize = 1;
};

Room roomIn(const QString& directory)
{
    struct statfs statistics {};
    if (::statfs(fileSystemBytes(directory).constData(), &statistics) != 0) {
        std::perror("get free device space error:");
        return {};
    }
    return {quint64{statistics.f_bavail} * static_cast<quint64>(statistics.f_bsize),
            std::max<qint64>(1, statistics.f_bsize)};
}

/// The room that a package needs: the headroom rule after the size of its file, or what its archive
/// lists once unpacked, in whole blocks, whichever is more, as a small file may list gigabytes. A
/// file that is no package counts by the rule alone; its unpacking fails anyway.
bool fitsInto(const Room& room, const QString& packageFile)
{
    const qint64 fileSize = QFileInfo(packageFile).size();
    const qint64 headroom = fileSize < kSmallPackageLimit ? fileSize : kLargeHeadroom;
    const quint64 byRule = quint64(fileSize) + quint64(headroom);
    const qint64 footprint =
        vettedTarFootprint(packageFile, TarKind::NativePackage, room.blockSize).value_or(0);
    return room.freeBytes > std::max(byRule, quint64(footprint));
}

/// Whether the directory is one that tar may unpack into: tar follows a link that it meets inside,
/// so someone who may write it could swap a directory that tar made for a link to anywhere.
bool isOwnDirectory(int dir)
{
    struct stat status {};
    return ::fstat(dir, &status) == 0 && uqx::isOwnFolder(status);
}

/// Closes a directory of root's to others, as one made under a file-creation mask that let them
/// write it may be.
void closeToOthers(int dir)
{
    struct stat status {};
    if (::fstat(dir, &status) == 0 && S_ISDIR(status.st_mode) &&
        uqx::isOwnFolderOwner(status.st_uid) && (status.st_mode & S_IWOTH) != 0)
        ::fchmod(dir, status.st_mode & ALLPERMS & ~S_IWOTH);
}

/// The device's install temporary directory, reached without a link on the way, and only when it
/// is root's own. `makeMissing` creates it as one level below a directory that is there, or closes
/// root's own to others.
uqx::UniqueFd openInstallTmpDir(const QString& directory, bool makeMissing)
{
    const std::optional<uqx::Parent> parent = uqx::openParent(directory);
    if (!parent)
        return {};
    if (makeMissing)
        ::mkdirat(parent->dir.get(), parent->name.constData(), kNewDirectoryMode);
    uqx::UniqueFd dir =
        uqx::openIn(parent->dir.get(), parent->name.constData(), O_RDONLY | O_DIRECTORY);
    if (dir && makeMissing)
        closeToOthers(dir.get());
    return dir && isOwnDirectory(dir.get()) ? std::move(dir) : uqx::UniqueFd();
}

/// Whether the name stands for an entry that may be seen, as a listing without hidden ones shows.
bool isVisible(QByteArrayView name)
{
    return !name.startsWith('.');
}

/// A folder's list of items with `item` after the one at `position`, or last when there is none
/// there. Added last, the item follows the list as it stands, which is not split: a folder may hold
/// hundreds of items. Put after another, it goes into the list as it reads, without empty pieces.
QString itemsWith(const QString& items, const QString& item, int position)
{
    const QChar separator = MainMenu::kItemSeparator;
    if (position < 0)
        return items.isEmpty() ? item : items + separator + item;
    QStringList list = items.split(separator, Qt::SkipEmptyParts);
    list.insert(position < list.size() ? position + 1 : list.size(), item);
    return list.join(separator);
}

} // namespace

AM_PackageManager::AM_PackageManager(QObject* parent, const char* name) : QObject(parent)
{
    setObjectName(QString::fromUtf8(name));
}

AM_PackageManager::~AM_PackageManager() = default;

int AM_PackageManager::statusSystem(const QStringList& command)
{
    return statusSystemIn(command, -1);
}

int AM_PackageManager::statusSystemIn(const QStringList& command, int workingDirectory)
{
    const Child child = startChild(command, {.workingDirectoryFd = workingDirectory});
    if (!child.isRunning())
        return child.status;

    while (true) {
        int status = 0;
        const pid_t ended = ::waitpid(child.pid, &status, WNOHANG);
        if (ended == child.pid)
            return status;
        if (ended < 0) {
            const bool interrupted = errno == EINTR;
            std::perror("error when waitpid");
            if (!interrupted)
                return -1;
        }
        std::this_thread::sleep_for(kPollInterval);
        QCoreApplication::processEvents();
    }
}

bool AM_PackageManager::checkDeviceSpace(const QString& packageFile) const
{
    return fitsInto(roomIn(AM_Global::getInstalledQtDir(m_device)), packageFile);
}

bool AM_PackageManager::cleanInstallTmpDir()
{
    const QString directory = AM_Global::getInstalledQtTmpDir(m_device);
    // A link on the way, on a memory card, could lead to any directory of the phone.
    const uqx::UniqueFd dir =
        directory.isEmpty() ? uqx::UniqueFd() : openInstallTmpDir(directory, true);
    if (!dir)
        return false;
    for (const QByteArray& name : entryNamesIn(dir.get()).value_or(std::vector<QByteArray>{}))
        if (isVisible(name))
            uqx::removeIn(dir.get(), name.constData());
    return true;
}

bool AM_PackageManager::unpackage(const QString& packageFile)
{
    if (packageFile.trimmed().isEmpty())
        return false;
    // The package may have changed since its room was counted; what is unpacked is the copy, which
    // itself takes no more than the room that the device had. Its room is the one counted before
    // it was made: where /tmp lies on the device, the copy's own bytes would count twice.
    const Room room = roomIn(AM_Global::getInstalledQtDir(m_device));
    const PrivateCopy copy(packageFile, "package.tgz", saturated<qint64>(room.freeBytes));
    if (!copy || !fitsInto(room, copy.path()))
        return false;
    const uqx::UniqueFd dir = openInstallTmpDir(AM_Global::getInstalledQtTmpDir(m_device), false);
    const auto command =
        dir ? vettedTarCommandIn(copy.path(), dir.get(), TarKind::NativePackage) : std::nullopt;
    return command && statusSystemIn(*command, dir.get()) == 0;
}

QString AM_PackageManager::getPackageDirName()
{
    const uqx::UniqueFd dir = openInstallTmpDir(AM_Global::getInstalledQtTmpDir(m_device), false);
    std::vector<QByteArray> names =
        dir ? entryNamesIn(dir.get()).value_or(std::vector<QByteArray>{})
            : std::vector<QByteArray>{};
    std::erase_if(names, [](const QByteArray& name) { return !isVisible(name); });
    struct stat status {};
    if (names.size() != 1 ||
        ::fstatat(dir.get(), names.front().constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(status.st_mode))
        return "";
    // A name that is no text cannot be named again by the steps that follow.
    const QString name = QString::fromUtf8(names.front());
    return fileSystemBytes(name) == names.front() ? name : QString("");
}

QString AM_PackageManager::getInstallDate()
{
    return QDate::currentDate().toString("yyyy/M/d");
}

QUuid AM_PackageManager::createUuid() const
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->generate(words.begin(), words.end());
    QUuid uuid = QUuid::fromRfc4122(
        QByteArrayView(reinterpret_cast<const char*>(words.data()), sizeof words));
    // The variant bits of RFC 4122; the version stays as it was drawn.
    uuid.data4[0] = (uuid.data4[0] & 0x3F) | 0x80;
    return uuid;
}

bool AM_PackageManager::addAppToMainMenu(const QString& appKey, const QString& folderUid,
                                         int position)
{
    const QString key = appKey.trimmed();
    const QString folder = folderUid.trimmed();
    if (key.isEmpty() || QUuid::fromString('{' + folder + '}').isNull())
        return false;

    UConfig tree(MainMenu::path(), false);
    const QString items = tree.readEntry(folder, MainMenu::kItemsKey);
    if (items.contains(key))
        return false;
    tree.writeEntry(folder, MainMenu::kItemsKey, itemsWith(items, key, position));
    return tree.flush();
}

void AM_PackageManager::notifyUpdateHomeViews()
{
    AM_Global::notifyUpdateHomeViews();
}
