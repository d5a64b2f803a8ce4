#pragma once

#include "package/export.h"

#include <QString>

// Recognises and unpacks suites that arrive as something other than a bare JAR:
//
//  - a hand-over package (QSD JAR): a JAR that holds the suite's JAD and JAR and names them in its
//    manifest;
//  - a descriptor with its JAR beside it;
//  - a bundle: an uncompressed tar archive, named *.j2me.tar, of one JAD and one JAR.
//
// All paths are decoded text. An archive is unpacked into a new work directory, and only if all its
// members are plain files and directories that stay inside it. Other users can read that
// directory afterwards, but not change it.

namespace plix {

/// The results of J2ME_PLIX_CheckQSDJAR() that are no status codes.
inline constexpr int kNoPackage = 0;
inline constexpr int kPackageAccepted = 1;

} // namespace plix

/// Tests whether the file is a hand-over package, and if so unpacks and previews it.
///
///  -   1: it is, and the user accepted. `jar` and `jad` lie in `tmpDir`, which the caller removes.
///         `otaSave` tells whether the install report belongs in the post list.
///  -   0: it is not; install the file itself. `jar`, `jad` and `tmpDir` are untouched.
///  -  -1: the file is invalid. If `tmpDir` was set, the caller removes what is left of it.
///  - 902: the user declined, or the preview failed and has said so. Nothing is left behind.
PLIX_EXPORT int J2ME_PLIX_CheckQSDJAR(const QString& path, QString& jar, QString& jad,
                                      QString& tmpDir, bool& otaSave);

/// Unpacks a hand-over package into `tmpDir`, which the caller removes whatever the result.
/// 0: it held a JAR (`jad` is untouched unless it held one descriptor too); -1: it held none, or is
/// damaged or unsafe; -2: no work directory; -4: `path` is no existing *.jar.
PLIX_EXPORT int J2ME_PLIX_Extract_QSDJar(const QString& path, QString& jar, QString& jad,
                                         QString& tmpDir);

/// Finds the JAR that a descriptor names in the descriptor's own directory. False when there is
/// none, or when the operator forbids installs from a local descriptor.
PLIX_EXPORT bool J2ME_PLIX_CheckQSDJAD(const QString& jadPath, QString& jarPath);

/// The absolute path of the regular file beside `path` that is named `fileName`, ignoring case.
/// Null when there is none.
PLIX_EXPORT QString _javaJarFind(const QString& path, const QString& fileName);

/// Whether the file is a bundle that is safe to unpack and holds one JAR (or *.dcf), one descriptor
/// and no other file. Leaves nothing behind.
PLIX_EXPORT bool J2ME_PLIX_ConfirmFileType(const QString& path);

/// Unpacks a bundle, with the results of J2ME_PLIX_Extract_QSDJar(); -4 stands for a `path` that is
/// no existing *.j2me.tar. `jar` and `jad` are emptied first.
PLIX_EXPORT int J2ME_PLIX_Extract_J2meTar(const QString& path, QString& jar, QString& jad,
                                          QString& tmpDir);
