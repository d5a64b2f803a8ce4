/*
 * Holds the fixed permission policy as plain arrays joined by position, with the look-ups over
 * them. A permission is its index in `names`; the zero-ended lists sort these indexes into
 * function groups, and a domain's table holds two levels for each group. A query goes from name to
 * index, from index to group, and from group and domain type to a GroupRule. Nothing here changes
 * at run time, but the arrays depend on one another's order, so an entry inserted or moved in one
 * calls for matching changes in the others.
 */
#include "security/permission_tables.h"

#include "security/domain_manager.h"
#include "security/permission.h"

#include <algorithm>

using Permission = J2ME_SEC_Permission;

// The order is that of the levels in the .ss files.
const char* const Permission::names[] = {
    /*  0 */ "com.sun.midp",
    /*  1 */ "com.sun.midp.midletsuite.ams",
    /*  2 */ "javax.microedition.io.Connector.http",
    /*  3 */ "javax.microedition.io.Connector.socket",
    /*  4 */ "javax.microedition.io.Connector.https",
    /*  5 */ "javax.microedition.io.Connector.ssl",
    /*  6 */ "javax.microedition.io.Connector.serversocket",
    /*  7 */ "javax.microedition.io.Connector.datagram",
    /*  8 */ "javax.microedition.io.Connector.datagramreceiver",
    /*  9 */ "javax.microedition.io.Connector.comm",
    /* 10 */ "javax.microedition.io.PushRegistry",
    /* 11 */ "javax.microedition.io.Connector.sms",
    /* 12 */ "javax.microedition.io.Connector.cbs",
    /* 13 */ "javax.wireless.messaging.sms.send",
    /* 14 */ "javax.wireless.messaging.sms.receive",
    /* 15 */ "javax.wireless.messaging.cbs.receive",
    /* 16 */ "javax.microedition.media.control.RecordControl",
    /* 17 */ "javax.microedition.media.control.VideoControl.getSnapshot",
    /* 18 */ "javax.microedition.io.Connector.mms",
    /* 19 */ "javax.wireless.messaging.mms.send",
    /* 20 */ "javax.wireless.messaging.mms.receive",
    /* 21 */ "javax.microedition.apdu.aid",
    /* 22 */ "javax.microedition.jcrmi",
    /* 23 */ "javax.microedition.securityservice.CMSMessageSignatureService",
    /* 24 */ "javax.microedition.apdu.sat",
    /* 25 */ "javax.microedition.content.ContentHandler",
    /* 26 */ "javax.microedition.location.Location",
    /* 27 */ "javax.microedition.location.Orientation",
    /* 28 */ "javax.microedition.location.ProximityListener",
    /* 29 */ "javax.microedition.location.LandmarkStore.read",
    /* 30 */ "javax.microedition.location.LandmarkStore.write",
    /* 31 */ "javax.microedition.location.LandmarkStore.category",
    /* 32 */ "javax.microedition.location.LandmarkStore.management",
    /* 33 */ "javax.microedition.io.Connector.file.read",
    /* 34 */ "javax.microedition.io.Connector.file.write",
    /* 35 */ "javax.microedition.pim.ContactList.read",
    /* 36 */ "javax.microedition.pim.ContactList.write",
    /* 37 */ "javax.microedition.pim.EventList.read",
    /* 38 */ "javax.microedition.pim.EventList.write",
    /* 39 */ "javax.microedition.pim.ToDoList.read",
    /* 40 */ "javax.microedition.pim.ToDoList.write",
    /* 41 */ "javax.microedition.io.Connector.bluetooth.client",
    /* 42 */ "javax.microedition.io.Connector.obex.client",
    /* 43 */ "javax.microedition.io.Connector.obex.client.tcp",
    /* 44 */ "javax.microedition.io.Connector.bluetooth.server",
    /* 45 */ "javax.microedition.io.Connector.obex.server",
    /* 46 */ "javax.microedition.io.Connector.obex.server.tcp",
    /* 47 */ "com.qonverda.phone",
    /* 48 */ "com.trvn.phonebook.read",
    /* 49 */ "com.trvn.phonebook.write",
};

// Zero ends each of these lists, so index 0 could not be a member of a group. Indexes 0 and 1
// stand in none of them; each index from 2 to 49 stands in exactly one.
const int Permission::phoneCall[] = {47, 0};
// The two TCP forms of OBEX, 43 and 46, belong here, while the other OBEX entries, 42 and 45, are
// in localConn.
const int Permission::netAccess[] = {2, 4, 7, 8, 3, 6, 5, 43, 46, 0};
const int Permission::messaging[] = {13, 19, 11, 12, 18, 14, 15, 20, 0};
const int Permission::autoInvoke[] = {10, 25, 0};
const int Permission::localConn[] = {9, 41, 42, 44, 45, 0};
const int Permission::mmRecord[] = {16, 17, 0};
const int Permission::readData[] = {33, 35, 37, 39, 48, 0};
const int Permission::writeData[] = {34, 36, 38, 40, 49, 0};
const int Permission::location[] = {26, 27, 28, 29, 30, 31, 32, 0};
const int Permission::smartCard[] = {21, 22, 0};
const int Permission::authentication[] = {23, 0};
const int Permission::usat[] = {24, 0};

// The position here is the group number. It selects the pair of levels in a domain table, whose
// rows follow this same order. The closing null is not a group and must not be passed to
// membersOf().
const int* const Permission::functionGroups[] = {
    phoneCall, netAccess, messaging, autoInvoke,     localConn, mmRecord, readData,
    writeData, location,  smartCard, authentication, usat,      nullptr,
};

namespace {

// One-letter forms keep the tables below readable as grids. A mask joins several levels with `|`;
// a default is a single level.
constexpr char N = Permission::NEVER;
constexpr char A = Permission::ALLOW;
constexpr char B = Permission::BLANKET;
constexpr char S = Permission::SESSION;
constexpr char O = Permission::ONE_SHOT;

} // namespace

// clang-format off
const J2ME_SEC_DomainManager::GroupTable J2ME_SEC_DomainManager::Manufacturer = {
    A, A,  A, A,  A, A,  A, A,  A, A,  A, A,  A, A,  A, A,  A, A,  A, A,  A, A,
    N, N, // usat
};

// Unlike Manufacturer, this table allows the last group, usat, as well.
const J2ME_SEC_DomainManager::GroupTable J2ME_SEC_DomainManager::Operator = {
    A, A,  A, A,  A, A,  A, A,  A, A,  A, A,  A, A,  A, A,  A, A,  A, A,  A, A,  A, A,
};

// In each row the mask of allowed levels comes first, then the level that applies at the start.
// The default here is one that its mask contains, such as S within O | S | B for netAccess, and
// ALLOW appears in no row.
const J2ME_SEC_DomainManager::GroupTable J2ME_SEC_DomainManager::ThirdParty = {
    O,         O, // phoneCall
    O | S | B, S, // netAccess
    O,         O, // messaging
    O | S | B, S, // autoInvoke
    S | B,     S, // localConn
    S | B,     S, // mmRecord
    O | S | B, O, // readData
    O | S | B, O, // writeData
    O | S | B, O, // location
    S | B,     S, // smartCard
    S | B,     S, // authentication
    N,         N, // usat
};

const J2ME_SEC_DomainManager::GroupTable J2ME_SEC_DomainManager::Untrusted = {
    A | B | S | O, N, // phoneCall
    A | B | S | O, O, // netAccess
    A | B | S | O, N, // messaging
    A | B | S | O, A, // autoInvoke
    A | B | S | O, A, // localConn
    A | B | S | O, A, // mmRecord
    A | B | S | O, A, // readData
    A | B | S | O, A, // writeData
    A | B | S | O, A, // location
    A | B | S | O, A, // smartCard
    A | B | S | O, A, // authentication
    A | B | S | O, A, // usat
};
// clang-format on

const char* const J2ME_SEC_DomainManager::domains[] = {
    Manufacturer, Operator, ThirdParty, ThirdParty, Untrusted, nullptr,
};

// Runs parallel to `domains`. Types 2 and 3 share both table and name, so the name cannot tell
// them apart and domainTypeOf() gives 2 for it.
const char* const J2ME_SEC_DomainManager::domainNames[] = {
    "Manufacturer", "Operator", "Trusted Third Party", "Trusted Third Party", "Untrusted", nullptr,
};

namespace plix {

std::optional<int> permissionIndexOf(std::string_view name)
{
    for (int index = 0; index < Permission::numPermission; ++index) {
        // Whole names are compared, case included, so the name that ends in "Connector.http" gives
        // 2 and is not confused with the https entry at 4.
        if (name == Permission::names[index])
            return index;
    }
    return std::nullopt;
}

std::span<const int> membersOf(int group)
{
    const int* const first = Permission::functionGroups[group];
    const int* end = first;
    // The zero stays outside the span: smartCard gives {21, 22}. The arrays are static, so the
    // span remains valid while the program runs.
    while (*end != 0)
        ++end;
    return {first, end};
}

std::optional<int> domainTypeOf(const QString& name)
{
    for (int type = 0; type < DomainType::Count; ++type) {
        // A prefix is enough, so "Operator 2" gives type 1.
        if (name.startsWith(QLatin1String(J2ME_SEC_DomainManager::domainNames[type])))
            return type;
    }
    return std::nullopt;
}

GroupRule ruleForGroup(int domainType, int group)
{
    const char* table = J2ME_SEC_DomainManager::domains[domainType];
    // There are two levels per group. Group 4, localConn, is at 8 and 9, which in ThirdParty hold
    // S | B and S.
    const int maskAt = 2 * group;
    return {table[maskAt], table[maskAt + 1]};
}

GroupRule ruleForPermission(int domainType, int permission)
{
    for (int group = 0; group < Permission::numPermGroup; ++group) {
        // No permission is in two groups, so the first hit is the only one. For 16 in ThirdParty
        // the loop stops at group 5, mmRecord, and gives the mask S | B with the default S.
        if (std::ranges::count(membersOf(group), permission) > 0)
            return ruleForGroup(domainType, group);
    }
    // Permissions 0 and 1 end here, with both levels zero.
    return {};
}

} // namespace plix
