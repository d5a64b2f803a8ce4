#include "platform/am/am_mutex.h"

#include "platform/base/phone_path.h"
#include "platform/base/unique_fd.h"

#include <fcntl.h>
#include <sys/file.h>

namespace {

uqx::UniqueFd heldLock;

} // namespace

// flock() tells open files apart, not processes, so it refuses this process's second attempt too.
bool AM_Mutex::setBusy()
{
    const QByteArray path = uqx::phonePath("/var/run/am.lock").toUtf8();
    uqx::UniqueFd lock(::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644));
    if (!lock || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    heldLock = std::move(lock);
    return true;
}

void AM_Mutex::setNotBusy()
{
    heldLock.close();
}
