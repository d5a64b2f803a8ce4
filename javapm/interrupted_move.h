#pragma once

namespace plix {

/// A move that is cut off once its copy has an index line leaves the suite on both devices. This
/// removes the spare one, which a later update would else take for the installed suite.
///
/// The spare one is that without a database group, which nobody can have used. When both have one,
/// it is the copy, or the original if `wantedId` names the copy; it then goes only if all its saved
/// data is in the other too.
///
/// Call it with the busy lock held, and before the install marker is settled, which is the only
/// note of the copy.
void settleInterruptedMove(int wantedId = -1);

} // namespace plix
