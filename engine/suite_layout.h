#pragma once

#include "package/midlet_suite.h"
#include "storage/device_layout.h"

#include <QString>

#include <optional>

class J2ME_PLIX_Manager;

/// A suite's directory and the names of the files in it.
namespace plix {

/// Whether the path is a directory, and no link to one, with a registry in it.
[[nodiscard]] bool holdsSuite(const QString& directory);

/// Removes a suite's directory or its backup, the registry first: what a failure or a power cut
/// leaves of it no longer passes for a suite. True when it is gone, also when there was none.
bool removeSuiteDirectory(const QString& directory);

struct SuiteFiles {
    QString jar;
    QString jad; ///< empty without a descriptor
};

/// The paths that an installed suite's registry names; nothing when it cannot be read.
std::optional<SuiteFiles> registeredFilesOf(int id);

/// The text after the last "/".
QString fileNameOf(const QString& path);

/// The JAR's place below the Java home, without the extension, as byte text.
QString skipvaneIdOf(int id, SuiteArea area, const QString& jarPath);

/// Whether the sources' names and the manifest's name, vendor and version can be written into the
/// index and the registry without forging a field or a line there.
[[nodiscard]] bool canBeRecorded(const J2ME_PLIX_Manager& manager,
                                 const J2ME_PLIX_SuiteProperties& manifest);

/// Where the icon with this entry name goes: the suite's own, and that of MIDlet number n. Never
/// the place of another file of the suite. Empty when `icon` is.
QString suiteIconFile(const J2ME_PLIX_Manager& manager, const QString& icon);
QString midletIconFile(const J2ME_PLIX_Manager& manager, qsizetype n, const QString& icon);

/// The suite icon's path relative to the suite's directory; empty without an icon.
QString relativeIconPath(const J2ME_PLIX_Manager& manager);

} // namespace plix
