#pragma once

#include "package/export.h"

#include <cstdint>

// The client of the Java runtime's push registry. Each exchange opens a connection, sends one
// request and closes again. Results: 0, or -98 when the exchange failed: also when whoever listens
// on the runtime's socket is neither root, the runtime's user nor this process's own user, who is
// then told nothing, and when another user holds the client's name in /tmp and this process may
// not take it away, as only root may in a sticky /tmp.

enum AmsMessageType : short {
    AMS_PUSH_REGISTER = 5,  ///< answered with an InfoMsg
    AMS_PUSH_QUERY = 6,     ///< the same; the installer never sends it
    AMS_PUSH_DROP = 8,      ///< not answered
    AMS_PUSH_HAND_OVER = 9, ///< acknowledged by closing the connection
};

/// The start of every request. A zero-terminated text, which begins with a line feed, follows it.
struct MsgSubHdr {
    std::uint8_t version;
    std::uint8_t flag;
    std::uint16_t suiteIdLow;
    std::uint16_t suiteIdHigh;
};

/// The runtime's reply to a registration.
struct InfoMsg {
    std::int16_t type;
    std::int16_t result; ///< 0 when the entry was registered
    std::int32_t reserved;
};

/// Fills in everything but the flag and returns the sub-header's size.
PLIX_EXPORT int makeMsgSubhdr_plix(MsgSubHdr* header, int suiteId);

/// Runs one exchange. `reply` is filled for the types that are answered.
PLIX_EXPORT int getinfofromAMS_plix(short type, const MsgSubHdr* request, InfoMsg* reply);

/// Drops all registrations of the suite.
PLIX_EXPORT int unRegPush(int suiteId);

/// Hands a moved suite's registrations over to its new identifier.
PLIX_EXPORT void J2ME_PLIX_MoveToPushRegistry(int newSuiteId, int oldSuiteId);
