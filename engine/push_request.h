#pragma once

#include <QByteArray>

namespace plix {

/// Asks the Java runtime to register one connection for the suite. `registration` is the MIDlet
/// class, the URL and the sender filter, separated by line feeds. True when the runtime agreed.
[[nodiscard]] bool requestPushRegistration(int suiteId, const QByteArray& registration);

} // namespace plix
