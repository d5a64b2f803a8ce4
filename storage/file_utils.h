#pragma once

#include "package/export.h"

#include <QString>
#include <QStringList>

class UProgressDlg;

// File and process utilities. A QString path is decoded text; a `const char*` path reaches the
// file system as it is.

/// Copies the regular file `src` to `dst`, which is created or emptied and must not be a link or
/// `src` itself. Gives 0, or -2 when anything fails; a partly written `dst` then stays.
PLIX_EXPORT int J2ME_PLIX_CopyFile(const char* src, const char* dst);

/// The same, moving `dlg` (if any) from `start` by two steps for each block of 4096 bytes and
/// letting the GUI run. The dialog never passes `end`, and a finished copy leaves it there.
PLIX_EXPORT int J2ME_PLIX_CopyFile(const char* src, const char* dst, UProgressDlg* dlg, int start,
                                   int end);

/// Makes the directory and its missing parents, each open to everyone with the sticky bit and owned
/// by the Java runtime's user (see platform/base/shared_folder.h). On the way, a folder of ours
/// that lacks the bit gets it, and a directory that another user put into one is made anew. Gives 0
/// when it exists afterwards, else -2.
PLIX_EXPORT int J2ME_PLIX_EnsureDir(const QString& dir);

/// Removes a file or a whole tree. Gives 0, also when there was nothing, or -2. In a folder that
/// everyone may write, a tree that someone keeps adding to is moved out of the way, to a hidden
/// name.
PLIX_EXPORT int J2ME_PLIX_RmRf(const QString& path);

/// The bytes of a file, or of a tree including its directories' own sizes. Hidden entries and links
/// to directories inside the tree do not count.
PLIX_EXPORT unsigned int J2ME_PLIX_GetFolderSize(const QString& path);

/// Runs a program with its arguments, without a shell, and returns the raw wait status: that of
/// exit code 127 when it cannot be executed, -1 when the command is empty or no child can be made.
PLIX_EXPORT int J2ME_PLIX_StatusSystem(const QStringList& command);

/// Appends the files of the tree whose names match the wildcard pattern ("*.jad"): first those of
/// `dir`, then depth-first those of its subdirectories, each sorted without regard to case. Hidden
/// entries and links to directories are passed over.
PLIX_EXPORT void J2ME_PLIX_SearchFiles(const QString& dir, const QString& pattern,
                                       QStringList& found);
