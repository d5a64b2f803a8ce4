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
