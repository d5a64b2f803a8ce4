#include "tests/support/small_device.h"

#include "storage/devices.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>

#include <sched.h>
#include <sys/mount.h>
#include <sys/vfs.h>

namespace plix::test {

bool leaveRoomOnPhone(const QString& workDirectory, qint64 freeBytes)
{
    const QString root = J2ME_PLIX_GetDeviceRoot(AM_Global::Phone);
    const QByteArray small = workDirectory.toUtf8();
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        !QDir().mkpath(workDirectory) || mount("tmpfs", small, "tmpfs", 0, "size=64m") != 0 ||
        QProcess::execute("cp", {"-a", root + "/.", workDirectory}) != 0)
        return false;

    struct statfs usage {};
    statfs(small, &usage);
    const qint64 used = qint64(usage.f_blocks - usage.f_bfree) * qint64(usage.f_bsize);
    const QByteArray size = "size=" + QByteArray::number(used + freeBytes);
    return mount("tmpfs", small, "tmpfs", MS_REMOUNT, size.constData()) == 0 &&
           mount(small, root.toUtf8(), nullptr, MS_BIND, nullptr) == 0;
}

} // namespace plix::test
