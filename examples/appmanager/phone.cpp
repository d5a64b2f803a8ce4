#include "examples/appmanager/phone.h"

#include "examples/appmanager/console.h"
#include "examples/appmanager/staging_area.h"
#include "platform/base/file_lock.h"

#include <QFileInfo>

#include <array>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace appmanager {
namespace {

constexpr std::chrono::milliseconds kLockRetryPause{50};

/// Makes the phone's folder if need be. The phone's records hold absolute paths, so every way to
/// write the folder must give the same one.
QString rootOf(const Request& request)
{
    namespace fs = std::filesystem;
    const fs::path given = request.root.toStdString();
    try {
        fs::create_directories(given);
        const fs::path root = fs::canonical(given);
        if (root == "/")
            throw UsageError{"the phone needs a folder of its own, not /"};
        return QString::fromStdString(root.native());
    } catch (const fs::filesystem_error& error) {
        throw UsageError{request.root + ": " + QString::fromStdString(error.code().message())};
    }
}

bool tryLock(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

/// Whoever may open the folder may lock it, so the wait is bounded as the library's own are.
uqx::UniqueFd waitForTurn(const QString& root)
{
    uqx::UniqueFd lock(::open(root.toUtf8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!lock || tryLock(lock.get()))
        return lock;

    complain("waiting for another program to finish with " + root);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(uqx::kLockWaitMilliseconds);
    while (!tryLock(lock.get())) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw UsageError{root + " is still in use by another program; try again later"};
        std::this_thread::sleep_for(kLockRetryPause);
    }
    return lock;
}

bool everyoneCanEnter(const QString& directory)
{
    const QFileInfo info(directory);
    return info.permission(QFile::ExeOther) && (info.isRoot() || everyoneCanEnter(info.path()));
}

} // namespace

uqx::PhoneFolder openPhone(const Request& request)
{
    // The phone's programs run as different users, and read each other's files.
    ::umask(S_IWGRP | S_IWOTH);
    uqx::PhoneFolder folder(rootOf(request));
    if (const uqx::Layout layout = folder.layOut(); !layout)
        throw UsageError{"cannot lay out a phone in " + folder.root() + ": " + layout.failure};
    return folder;
}

void stayRootIfPrivate(const uqx::PhoneFolder& phone)
{
    __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> rights{};
    if (everyoneCanEnter(phone.root()) || ::syscall(SYS_capget, &header, rights.data()) != 0)
        return;
    rights[CAP_TO_INDEX(CAP_SETUID)].effective &= ~CAP_TO_MASK(CAP_SETUID);
    ::syscall(SYS_capset, &header, rights.data());
}

RunningPhone::RunningPhone(const Request& request)
    : turn(waitForTurn(rootOf(request))), folder(openPhone(request)), user(request)
{
    // While this program has its turn, no other one stages files.
    StagingArea::sweepLeftovers(folder);
}

} // namespace appmanager
