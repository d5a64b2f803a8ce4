#pragma once

#include <QString>

#include <optional>

namespace plix {

/// What a native package says about its application. Absent values are null.
struct DesktopEntry {
    QString name;
    QString icon;
    QString bigIcon;
    QString exec;     ///< the program, relative to the package directory
    QString mimeType; ///< the types that it opens, separated by ";"
    QString osVersion;
};

/// Reads the desktop entry of an unpacked package and notes `domain` in it. Gives nothing unless
/// there is exactly one, of a sensible size, and it and the program it names lie in the package
/// without any link.
std::optional<DesktopEntry> adoptDesktopEntry(const QString& packageDirectory,
                                              const QString& domain);

} // namespace plix
