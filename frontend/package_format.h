#pragma once

#include "package/byte_text.h"
#include "platform/drm/content_queries.h"

#include <QFileInfo>
#include <QString>

/// The files in which suites arrive and leave: their names and their kinds.
namespace plix {

inline constexpr QLatin1StringView kJadExtension(".jad");
inline constexpr QLatin1StringView kJarExtension(".jar");
inline constexpr QLatin1StringView kDcfExtension(".dcf"); ///< a protected JAR on its way
inline constexpr QLatin1StringView kBundleExtension(".j2me.tar");

/// Bounds on what a hand-over package or a bundle from outside may unpack into a work directory:
/// the bytes of all its members, and their number. A suite's JAR and descriptor travel in them,
/// with a folder or two, so no real one comes near. Files copied into a package or bundle are
/// bounded by the same size.
inline constexpr qint64 kMaxPackageBytes = qint64{32} * 1024 * 1024;
inline constexpr qsizetype kMaxPackageEntries = 64;

/// Whether that many members of that many bytes in all stay within the bounds.
[[nodiscard]] inline bool fitsPackageBounds(qsizetype entries, qint64 bytes)
{
    return entries <= kMaxPackageEntries && bytes <= kMaxPackageBytes;
}

/// The value of Distribution-Package.
inline constexpr QLatin1StringView kPackageVersion("1.0");

/// Whether there is a file that the descriptor parser takes: it knows ".jad" in lower case only.
inline bool isDescriptorFile(const QString& path)
{
    return path.endsWith(kJadExtension) && QFileInfo::exists(path);
}

inline uqx::drm::Kind contentKindOf(const QString& path)
{
    return DRM_SP_File_DRM_Type(fileSystemBytes(path).constData());
}

} // namespace plix
