/*
 * Takes an application's details from the one desktop file of an unpacked package and stamps the
 * domain into that file. The program's path is checked before the write, so a package refused for
 * its path keeps its file unchanged.
 */
#include "nativepm/desktop_entry.h"

#include "platform/config/uconfig.h"
#include "storage/file_io.h"

#include <QDir>
#include <QFileInfo>

#include <climits>

namespace plix {
namespace {

constexpr char kGroup[] = "Desktop Entry";

/// A small package can unpack into a huge entry, whose values would swamp the shared registries.
constexpr qint64 kMaxEntrySize = qint64{64} * 1024;

std::optional<QString> findEntryFile(const QString& packageDirectory)
{
    const QFileInfoList files =
        QDir(packageDirectory).entryInfoList({"*.desktop"}, QDir::Files | QDir::CaseSensitive);
    // The count is tested first, so that first() has an element to give. A file of 65536 bytes
    // still passes, one of 65537 does not.
    if (files.size() != 1 || files.first().isSymLink() || files.first().size() > kMaxEntrySize)
        return std::nullopt;
    return files.first().filePath();
}

bool liesBelowWithoutLinks(QString directory, const QString& relativePath)
{
    // System calls end a path at a null character, so the path used could differ from the one
    // tested.
    if (relativePath.startsWith('/') || relativePath.contains(QChar::Null) ||
        relativePath.size() > PATH_MAX)
        return false;
    // A link halfway leads out of the package as well as one at the end, so each prefix is tested:
    // for bin/app below /pkg, first /pkg/bin, then /pkg/bin/app.
    for (const QString& name : relativePath.split('/', Qt::SkipEmptyParts)) {
        directory += '/' + name;
        if (name == ".." || isLink(directory))
            return false;
    }
    return true;
}

} // namespace

std::optional<DesktopEntry> adoptDesktopEntry(const QString& packageDirectory,
                                              const QString& domain)
{
    const std::optional<QString> path = findEntryFile(packageDirectory);
    if (!path)
        return std::nullopt;

    UConfig file(*path, false);
    const DesktopEntry entry{
        .name = file.readEntry(kGroup, "Name"),
        .icon = file.readEntry(kGroup, "Icon"),
        .bigIcon = file.readEntry(kGroup, "BigIcon"),
        .exec = file.readEntry(kGroup, "Exec"),
        .mimeType = file.readEntry(kGroup, "MimeType"),
        .osVersion = file.readEntry(kGroup, "OsVersion"),
    };
    if (!liesBelowWithoutLinks(packageDirectory, entry.exec))
        return std::nullopt;

    // If this is not stored, the package keeps a domain of its own choosing.
    file.writeEntry(kGroup, "Domain", domain);
    return file.flush() ? std::optional(entry) : std::nullopt;
}

} // namespace plix
