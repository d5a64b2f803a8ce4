#include "frontend/jar_tool.h"

#include "frontend/member_path.h"
#include "package/jar_contents.h"
#include "platform/base/phone_path.h"
#include "storage/process.h"

#include <QDir>

#include <algorithm>

#include <sys/stat.h>

namespace plix {
namespace {

QString jarTool()
{
    return uqx::phonePath("/usr/SYSjava/fastjar");
}

bool isSafe(const JarMember& member)
{
    const mode_t type = member.unixMode & S_IFMT;
    return placeOfMember(member.name) && (type == 0 || type == S_IFREG || type == S_IFDIR);
}

} // namespace

bool unpackJar(const QString& jar, const QString& directory)
{
    const QString absoluteJar = QDir::current().filePath(jar);
    const auto members = listJarMembers(absoluteJar);
    return members && std::ranges::all_of(*members, isSafe) &&
           runTool({jarTool(), "-xvf", absoluteJar},
                   {.workingDirectory = directory, .quiet = true});
}

bool packJar(const QString& jar, const QString& manifest, const QString& directory,
             const QStringList& fileNames)
{
    QStringList command{jarTool(), "-cvfm0", jar, manifest};
    // The tool drops the "./" again, but without it takes "-x" for an option and "@x" for a list.
    for (const QString& name : fileNames)
        command << "-C" << directory << "./" + name;
    return runTool(command, {.quiet = true});
}

} // namespace plix
