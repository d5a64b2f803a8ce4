#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <chrono>

namespace plix {

/// Asks the Java runtime to register one connection for the suite. `registration` is the MIDlet
/// class, the URL and the sender filter, separated by line feeds. True when the runtime agreed.
[[nodiscard]] bool requestPushRegistration(int suiteId, const QByteArray& registration);

/// The longest that all push exchanges of one transaction wait for the Java runtime together.
inline constexpr std::chrono::seconds kPushExchangesTime{10};

/// Gives the push exchanges made while it lives, those of one transaction, one deadline: together
/// they wait kPushExchangesTime at most, and once one has failed, for a runtime that is not there,
/// does not answer or is somebody else, the rest fail at once, but for drops, which wait for no
/// reply; a hand-over, which asks for no answer either, fails none after it. A transaction holds
/// the other programs off meanwhile, and must not keep them waiting for each of its entries in
/// turn. Only the exchanges' own time counts, not the questions between them. One made while
/// another lives shares the other's deadline. An exchange outside any waits for its own time alone.
class PushExchanges {
public:
    PushExchanges();
    ~PushExchanges();
    Q_DISABLE_COPY_MOVE(PushExchanges)
};

} // namespace plix
