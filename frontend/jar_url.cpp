#include "frontend/jar_url.h"

#include "package/byte_text.h"

namespace plix {

QString jarNameInUrl(const QString& jarUrl)
{
    const QString url = decodeByteText(jarUrl);
    const QString extension = url.contains(".jar", Qt::CaseInsensitive) ? ".jar" : ".dcf";
    const QChar separator = url.contains('/') ? '/' : '\\';

    const qsizetype start = url.lastIndexOf(separator) + 1;
    const qsizetype dot = url.lastIndexOf(extension, -1, Qt::CaseInsensitive);
    return dot > start ? url.sliced(start, dot + extension.size() - start) : QString("");
}

} // namespace plix
