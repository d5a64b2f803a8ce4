#pragma once

#include "platform/am/am_global.h"
#include "storage/markers.h"

#include <functional>

/// Putting things right after a transaction was cut off.
///
/// A transaction writes its marker first and the new suite's .ss file last. Until then the old
/// version lies untouched in its "_bak" directory and keeps a line in its device's index, and a
/// rollback removes the .ss file before it touches either version. So at any moment that one file
/// tells whether to go forward or back.
namespace plix {

/// Settles the transaction that a leftover marker names, if there is one: finishes its clean-up
/// when its records are complete, else undoes it, and then has the follow-up of the caller's
/// transaction, if any, finish its work. The marker is the only note of that work, so it goes only
/// after it. Returns Ok with the marker gone, or IoError with the marker kept for another try. A
/// marker whose suites all lie on memory cards waits, without an error, while it cannot be settled
/// or followed up, as while a card is out or a home out of reach; one kept aside for its card may
/// take the place of a marker settled here, and waits for the next call.
[[nodiscard]] int settleInterruptedInstall();

/// What a settled transaction still owes beyond the engine's files, such as the registration of
/// the suite that it left. True when that is done, or there is nothing to do.
using LeftoverFollowUp = std::function<bool(Marker marker, UpdateIds ids)>;

/// While it lives, settleInterruptedInstall() in this process follows each settled transaction up
/// with `followUp`: so a caller that registers suites lends the engine's transactions within its
/// own the registration of what they settle.
class FollowingUpLeftovers {
public:
    explicit FollowingUpLeftovers(LeftoverFollowUp followUp);
    ~FollowingUpLeftovers();
    Q_DISABLE_COPY_MOVE(FollowingUpLeftovers)

private:
    LeftoverFollowUp m_outer;
};

/// Brings a listed suite back from its "_bak" directory if its own holds none. This is what an
/// interrupted update leaves on a card that was out when the marker was settled.
[[nodiscard]] bool reviveOldVersion(int id);

/// Takes those lines from a leftover backup of the device's index whose suites are still on the
/// device but have no complete record now. Other lines stay as they are.
[[nodiscard]] bool restoreLinesFromBackup(AM_Global::Device device);

} // namespace plix
