#pragma once

#include "platform/base/export.h"
#include "platform/base/unique_fd.h"

#include <QString>

/// UNIX sockets by path. Unlike the system calls, these take a path of any length, since a phone in
/// a folder may lie deeper than `sun_path` allows. On failure `errno` says why.
namespace uqx {

[[nodiscard]] UQX_EXPORT bool bindSocket(int socket, const QString& path);
[[nodiscard]] UQX_EXPORT bool connectSocket(int socket, const QString& path);

/// A non-blocking socket of `type` that listens at `path`, in place of any file there. The
/// directory's mode alone decides who may connect.
UQX_EXPORT UniqueFd listenAt(const QString& path, int type);

/// The next waiting connection, if any. A read from it gives up after a second.
UQX_EXPORT UniqueFd acceptWaiting(int listener);

} // namespace uqx
