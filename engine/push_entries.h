#pragma once

#include "package/suite_properties.h"
#include "security/permission.h"

#include <QByteArray>
#include <QList>

/// The MIDlet-Push-<n> entries of a descriptor (MIDP 2.0). Those of a manifest do not count.
namespace plix {

/// Entries that have passed the checks, in the form that the Java runtime takes.
using PushEntries = QList<QByteArray>;

/// Checks the entries of a descriptor, which may be null, against the levels that the suite was
/// granted. Returns Ok, 910 for a missing permission or 911 for a malformed or forbidden entry.
[[nodiscard]] int checkPushEntries(const J2ME_PLIX_SuiteProperties* descriptor,
                                   const J2ME_SEC_Permission::Levels& granted,
                                   PushEntries& entries);

/// Registers the entries in order, up to the first that the runtime refuses. Returns Ok or 911.
[[nodiscard]] int registerPushEntries(int suiteId, const PushEntries& entries);

/// Makes an installed suite's registrations those of its own descriptor again, as far as the
/// runtime takes them.
void restorePushEntries(int suiteId);

} // namespace plix
