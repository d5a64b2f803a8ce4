#pragma once

namespace plix {

/// A move that is cut off once its copy has an index line leaves the suite on both devices. This
/// removes the spare one, which a later update would else take for the installed suite.
///
/// The spare one is that without a database group, which nobody can have used. When both have one,
/// it is the copy, or the original if `wantedId` names the copy; it then goes only if all its saved
/// data is in the other too.
///
/// Call it with the transaction lock held first in its process, and before the install marker is
/// settled, which is the only note of the copy. Returns the identifier that stands for `wantedId`
/// afterwards: the other twin when `wantedId` was the spare one, else `wantedId`.
int settleInterruptedMove(int wantedId = -1);

/// Finishes the removal that a leftover marker names, that of an uninstall or of the original of a
/// move: the suite's line, directory, group and menu item go. The marker of a suite on a device
/// that is out stays until the device is back.
void settleInterruptedRemoval();

} // namespace plix
