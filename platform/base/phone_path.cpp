/*
 * Prefixes absolute paths with a root taken from the environment.
 */
#include "platform/base/phone_path.h"

#include <cstdlib>

namespace uqx {

QString phonePath(const QString& absolutePath)
{
    QString root = environmentText("UQX_ROOT");
    // A root of "/" shrinks to nothing, leaving the path unchanged.
    while (root.endsWith('/'))
        root.chop(1);
    return root + absolutePath;
}

QString environmentText(const char* name)
{
    return QString::fromUtf8(std::getenv(name));
}

} // namespace uqx
