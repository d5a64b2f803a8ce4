#pragma once

#include "package/export.h"

#include <QString>

// Packs suites for another device, in the forms that frontend/packaged_suite.h reads. All paths are
// decoded text. Every function returns 0 or -1; a failure shows no message, leaves the outputs
// untouched and leaves no file behind.

/// Builds the hand-over package of an installed suite. It is named after the suite and lies in the
/// "qsd" folder of a new work directory, which is the caller's from then on. For a suite without a
/// descriptor the package is a plain copy of the JAR.
PLIX_EXPORT int J2ME_JAM_ToQSDJar(int suiteId, QString& out);

/// The same for a JAR and its descriptor, whose path may be empty. With `otaSave` the package asks
/// the receiver to queue its install report, and lies in `workDir` itself under the JAR's name.
PLIX_EXPORT int J2ME_JAM_ToQSDJar(const QString& jarPath, const QString& jadPath, QString& out,
                                  QString& workDir, bool otaSave);

/// Other names for the two functions above.
PLIX_EXPORT int J2ME_PLIX_ToQSDJar(int suiteId, QString& out);
PLIX_EXPORT int J2ME_PLIX_ToQSDJar(const QString& jarPath, const QString& jadPath, QString& out,
                                   QString& workDir, bool otaSave);

/// Turns an installed suite into one file in its "Files" directory: a *.j2me.tar bundle of JAR and
/// descriptor, or a *.dcf copy when the JAR is a DRM package.
PLIX_EXPORT int J2ME_JAM_Compress(int suiteId, QString& out);

/// Removes such a file again. A missing file is no failure.
PLIX_EXPORT int J2ME_JAM_DeleteFile(QString& path);
