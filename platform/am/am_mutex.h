#pragma once

#include "platform/base/export.h"

#include <utility>

/// The phone-wide busy lock, which keeps two installs from running at once.
class UQX_EXPORT AM_Mutex {
public:
    /// Takes the lock without waiting. False while this or another process holds it; a holder
    /// that dies gives it up.
    static bool setBusy();
    /// Gives the lock up, if this process holds it.
    static void setNotBusy();
};

namespace uqx {

/// Tries to take the busy lock, and holds it until release() or the end of the scope.
class BusyLock {
public:
    BusyLock() = default;
    BusyLock(const BusyLock&) = delete;
    BusyLock& operator=(const BusyLock&) = delete;
    ~BusyLock() { release(); }

    explicit operator bool() const { return m_held; }

    void release()
    {
        if (std::exchange(m_held, false))
            AM_Mutex::setNotBusy();
    }

private:
    bool m_held = AM_Mutex::setBusy();
};

} // namespace uqx
