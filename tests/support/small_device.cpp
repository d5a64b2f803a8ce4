#include "tests/support/small_device.h"

#include "storage/devices.h"
#include "tests/support/files.h"

#include <QByteArray>
#include <QDir>

#include <sched.h>
#include <sys/mount.h>
#include <sys/vfs.h>

namespace plix::test {

bool leaveRoomBelow(const QString& directory, const QString& workDirectory, qint64 freeBytes)
{
    const QByteArray small = workDirectory.toUtf8();
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           QDir().mkpath(workDirectory) && mount("tmpfs", small, "tmpfs", 0, "size=64m") == 0 &&
           runProgram({"cp", "-a", directory + "/.", workDirectory}).exitCode == 0 &&
           resizeRoom(workDirectory, freeBytes) &&
           mount(small, directory.toUtf8(), nullptr, MS_BIND, nullptr) == 0;
}

bool leaveRoomOnPhone(const QString& workDirectory, qint64 freeBytes)
{
    return leaveRoomBelow(J2ME_PLIX_GetDeviceRoot(AM_Global::Phone), workDirectory, freeBytes);
}

bool resizeRoom(const QString& workDirectory, qint64 freeBytes)
{
    const QByteArray small = workDirectory.toUtf8();
    struct statfs usage {};
    if (statfs(small, &usage) != 0)
        return false;
    const qint64 used = qint64(usage.f_blocks - usage.f_bfree) * qint64(usage.f_bsize);
    const QByteArray size = "size=" + QByteArray::number(used + freeBytes);
    return mount("tmpfs", small, "tmpfs", MS_REMOUNT, size.constData()) == 0;
}

} // namespace plix::test
