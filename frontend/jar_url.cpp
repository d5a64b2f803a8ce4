/*
 * Cuts the JAR's file name out of a descriptor's URL.
 */
#include "frontend/jar_url.h"

#include "frontend/package_format.h"
#include "package/byte_text.h"

namespace plix {

std::optional<QString> jarNameInUrl(const QString& jarUrl)
{
    const QString url = decodeByteText(jarUrl);
    const QString extension =
        url.contains(kJarExtension, Qt::CaseInsensitive) ? kJarExtension : kDcfExtension;
    const QChar separator = url.contains('/') ? '/' : '\\';

    // In "a/Game.JAR?v=1" `start` is 2 and `dot` is 6, so 6 + 4 - 2 = 8 characters are taken:
    // "Game.JAR".
    const qsizetype start = url.lastIndexOf(separator) + 1;
    const qsizetype dot = url.lastIndexOf(extension, -1, Qt::CaseInsensitive);
    if (dot < 0)
        return std::nullopt;
    return dot > start ? url.sliced(start, dot + extension.size() - start) : QString("");
}

} // namespace plix
