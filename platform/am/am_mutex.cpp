#include "platform/am/am_mutex.h"

#include "platform/base/file_lock.h"
#include "platform/base/phone_path.h"
#include "platform/base/unique_fd.h"

namespace {

uqx::UniqueFd heldLock;

} // namespace

// Whoever may open the lock file may hold it, so it is closed to all but the platform's own
// programs, and one that is not ours, such as one left open to everyone, is replaced first.
bool AM_Mutex::setBusy()
{
    uqx::UniqueFd lock = uqx::tryLockFile(uqx::phonePath("/var/run/am.lock"));
    if (!lock)
        return false;
    heldLock = std::move(lock);
    return true;
}

void AM_Mutex::setNotBusy()
{
    heldLock.close();
}
