#pragma once

#include "examples/appmanager/request.h"
#include "examples/appmanager/user.h"
#include "platform/base/unique_fd.h"
#include "platform/simulator/phone_folder.h"
#include "platform/simulator/push_registry.h"

namespace appmanager {

/// Lays out the phone that the request names, where needed, and points the library at it.
uqx::PhoneFolder openPhone(const Request& request);

/// Started as root, the library does some of its work as the phone's own user. Where that user has
/// no way into the phone's folder (below /root, say), this gives up the right to change user, and
/// the library then works as the caller. To be called before any thread is started.
void stayRootIfPrivate(const uqx::PhoneFolder& phone);

/// The phone switched on: its files, its Java runtime's push registry, and a user at its screen.
/// A phone has one of each, so a second program waits for its turn, and gives up with a
/// UsageError when that does not come within the library's own bound on a wait.
struct RunningPhone {
    explicit RunningPhone(const Request& request);

    uqx::UniqueFd turn;
    uqx::PhoneFolder folder;
    uqx::PushRegistry pushRegistry;
    User user;
};

} // namespace appmanager
