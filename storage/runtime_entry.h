#pragma once

#include "package/export.h"

#include <QString>

// What the Java runtime calls to find out which suite it is to run. See also
// J2ME_PLIX_GetSuiteIDBySkipvaneID() in suite_index.h.

/// Splits "-launch <identifier> <more>...". The further words are appended to `rest`, one blank
/// apart; an identifier that is no number reads as 0. Gives 0, or -1 for any other text.
extern "C" PLIX_EXPORT int J2ME_PLIX_ParseArgs(const QString& args, int& suiteId, QString& rest);

/// The number after the first "MIDlet" in the path of an installed JAR, else 0.
PLIX_EXPORT int J2ME_PLIX_GetjavaIdByJarpath(const QString& jarPath);

/// The Skipvane identifier of the suite that J2ME_PLIX_GetSuiteID() finds, or null. The vendor
/// comes first and may be null. The caller frees the text with `free`.
extern "C" PLIX_EXPORT char* J2ME_PLIX_GetSuiteIDExtern(const char* vendor, const char* name);

/// The classes of the MIDlets in the JAR's manifest, each followed by a line feed; null when the
/// manifest cannot be read. The path is decoded text. The caller frees the text with `free`.
PLIX_EXPORT char* getClassFromJar(QString jarPath);
