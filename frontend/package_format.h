#pragma once

#include "package/byte_text.h"
#include "platform/drm/content_queries.h"

#include <QString>

/// What the writers and the readers of hand-over packages and bundles agree on.
namespace plix {

inline constexpr QLatin1StringView kJadExtension(".jad");
inline constexpr QLatin1StringView kJarExtension(".jar");
inline constexpr QLatin1StringView kDcfExtension(".dcf"); ///< a protected JAR on its way
inline constexpr QLatin1StringView kBundleExtension(".j2me.tar");

/// The value of Distribution-Package.
inline constexpr QLatin1StringView kPackageVersion("1.0");

inline uqx::drm::Kind contentKindOf(const QString& path)
{
    return DRM_SP_File_DRM_Type(fileSystemBytes(path).constData());
}

} // namespace plix
