#pragma once

#include "package/export.h"
#include "platform/am/am_global.h"

/// Flag of J2ME_PLIX_Deinstall: remove the suite even while it is running.
inline constexpr unsigned int J2ME_PLIX_DEINSTALL_RUNNING = 0x1;

/// Removes a suite for good: its directory, index line and push registrations. Its
/// MIDlet-Delete-Notify URL is queued. A directory that the index names but that is not the
/// identifier's own is left alone.
///
/// Returns 0; -5, after a message, when the suite is running; -4 for an invalid identifier; -2 when
/// a file cannot be removed or written. The line goes first: while it stays, nothing has changed.
/// Once it is gone the suite is, and the rest of the removal goes on; -2 then tells of files left
/// over.
PLIX_EXPORT int J2ME_PLIX_Deinstall(int suiteId, unsigned int flags);

/// Removes the copy that a move left behind and repairs its device's index and last-identifier
/// file. Works on a full device. Returns 0, also when there is no such copy; -1 when the index
/// cannot be written, and the copy has then lost its JAR, or when its line is gone but some of its
/// files could not be removed.
PLIX_EXPORT int J2ME_PLIX_Remove(int suiteId);

/// Deletes the Java runtime's working directory. Returns 0 or -2.
PLIX_EXPORT int J2ME_PLIX_CleanMidpSys();

/// Deletes the device's Java home with all its suites. Returns 0, -1 (not mounted) or -2.
PLIX_EXPORT int J2ME_PLIX_CleanDevice(AM_Global::Device device);

/// Empties the queue of delete notifications. Returns 0 or -2.
PLIX_EXPORT int J2ME_PLIX_RemoveDeleteNotifyList();
