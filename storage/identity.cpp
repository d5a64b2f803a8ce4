#include "storage/identity.h"

#include <cstdio>

#include <unistd.h>

namespace plix {

namespace {

constexpr uid_t kRoot = 0;

/// Only root may choose any group, so root is taken on before the group changes and given up after.
void actAs(uid_t user, gid_t group, bool mustSucceed)
{
    const auto changeUser = [&] {
        if (::geteuid() != user && ::seteuid(user) != 0 && mustSucceed)
            std::perror("seteuid");
    };
    const auto changeGroup = [&] {
        if (::getegid() != group && ::setegid(group) != 0 && mustSucceed)
            std::perror("setegid");
    };
    if (user == kRoot) {
        changeUser();
        changeGroup();
    } else {
        changeGroup();
        changeUser();
    }
}

} // namespace

ScopedIdentity::ScopedIdentity(uid_t user, gid_t group) : m_user(::geteuid()), m_group(::getegid())
{
    actAs(user, group, false);
}

ScopedIdentity::~ScopedIdentity()
{
    actAs(m_user, m_group, true);
}

} // namespace plix
