#pragma once

#include <QtGlobal>

#include <sys/types.h>

namespace plix {

/// Acts as another effective user and group for its lifetime, as far as the process is allowed to,
/// and then as the one before.
class ScopedIdentity {
public:
    ScopedIdentity(uid_t user, gid_t group);
    ~ScopedIdentity();
    Q_DISABLE_COPY_MOVE(ScopedIdentity)

private:
    uid_t m_user;
    gid_t m_group;
};

} // namespace plix
