#pragma once

#include "javapm/app_database.h"

namespace plix {

/// What a move is about to change in the application databases: the copy's group is written and
/// the original's dropped. It is noted before the change, so that it can be taken back from the
/// note should the move fail, however late that is found out.
struct MoveNote {
    int originalId = -1;
    int copyId = -1;
    SavedRegistration original; ///< in the original's database

    /// False, with no note left, when it is not on the medium, and false, with the earlier one
    /// kept, when an earlier move's note could not be settled yet: the move must then change
    /// nothing.
    [[nodiscard]] bool write() const;

    /// Gives the original, while it is listed, its group and menu item back, and drops the copy's
    /// group. Once the original is no longer listed, the move went through, and nothing changes;
    /// one on a card that is out is listed there still. Removes the note once the databases agree
    /// with that; true then.
    bool takeBack() const;

    /// The same for the note of a move that was cut off, or could not take it back. The move went
    /// through also when the original's removal is under way, and a copy that is there whole keeps
    /// its group: the twins are then weighed as any leftover of a move. While the original's card
    /// is out, the note waits for it.
    bool settle() const;

private:
    bool restoreOriginal(bool keepsCopy) const;
};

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
///
/// First a move's note is followed up, if the move could not take back what the note tells: the
/// original keeps its registration, and a copy that is not there whole loses its group. The twins
/// are those that the install marker names, else those of the note.
int settleInterruptedMove(int wantedId = -1);

/// Finishes the removal that a leftover marker names, that of an uninstall or of the original of a
/// move: the suite's line, directory, group and menu item go. The marker of a suite on a device
/// that is out stays until the device is back.
void settleInterruptedRemoval();

} // namespace plix
