/*
 * Reduces archive member names to plain relative paths: "./a//b" becomes "a/b".
 */
#include "frontend/member_path.h"

namespace plix {

QByteArrayList stepsOf(const QByteArray& path)
{
    QByteArrayList steps = path.split('/');
    steps.removeIf([](const QByteArray& step) { return step.isEmpty() || step == "."; });
    return steps;
}

std::optional<QByteArray> placeOfMember(const QByteArray& name)
{
    const QByteArrayList steps = stepsOf(name);
    if (name.isEmpty() || name.startsWith('/') || name.contains('\0') || steps.contains(".."))
        return std::nullopt;
    // A name such as "./" has no steps left and gives an empty path, the target directory itself.
    return steps.join('/');
}

} // namespace plix
