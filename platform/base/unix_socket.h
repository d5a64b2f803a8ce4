#pragma once

#include "platform/base/export.h"
#include "platform/base/unique_fd.h"

#include <QString>

/// UNIX sockets by path. Unlike the system calls, these take a path of any length, since a phone in
/// a folder may lie deeper than `sun_path` allows. On failure `errno` says why.
namespace uqx {

[[nodiscard]] UQX_EXPORT bool bindSocket(int socket, const QString& path);
[[nodiscard]] UQX_EXPORT bool connectSocket(int socket, const QString& path);

/// Connects to the socket `name` in the open directory `dir`, never through a link: what stands
/// there must be the socket itself. For names in folders that others may write.
[[nodiscard]] UQX_EXPORT bool connectSocketIn(int socket, int dir, const char* name);

/// A non-blocking socket of `type` that listens at `path`, in place of any file there. The
/// directory's mode alone decides who may connect.
UQX_EXPORT UniqueFd listenAt(const QString& path, int type);

/// The next waiting connection, if any. A read from it gives up after a second.
UQX_EXPORT UniqueFd acceptWaiting(int listener);

} // namespace uqx
