#pragma once

#include "package/export.h"

#include <QString>

// Settling which files a suite consists of before it is installed. All texts are decoded.

/// Renames a protected "x.dcf" to "x.drm.jar", never over an existing file, and checks that the
/// content is a Java archive. Gives 0 or 907; either way `jar` says where the file is now.
PLIX_EXPORT int J2ME_PLIX_ProcessJarBeforeInstall(const QString& path, QString& jar);

/// Finds the suite in an unpacked tree: the only "*.drm.jar", else the only "*.jar", else the only
/// "*.dcf". Gives 0, or -1 without one. `jad` is set only when there is exactly one descriptor.
PLIX_EXPORT int J2ME_PLIX_PickUpJadAndJar(const QString& dir, QString& jad, QString& jar);

/// What follows the last slash, or else the last backslash, of the descriptor's MIDlet-Jar-URL.
PLIX_EXPORT QString J2ME_PLIX_GetJarFileName(QString jadPath);
