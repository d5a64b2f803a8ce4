#include "frontend/jar_tool.h"

#include "frontend/member_path.h"
#include "frontend/package_format.h"
#include "package/byte_text.h"
#include "package/jar_archive.h"
#include "package/jar_contents.h"
#include "platform/base/beneath.h"
#include "platform/base/phone_path.h"
#include "storage/file_io.h"
#include "storage/process.h"

#include <algorithm>
#include <cctype>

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

/// What the central directory says that the entries unpack to, counted before anything is
/// inflated: listing the members unpacks each of them in memory.
bool fitsWorkDirectory(const QString& jar)
{
    const JarArchive archive(fileSystemBytes(jar).constData());
    qsizetype entries = 0;
    qint64 bytes = 0;
    return archive && archive.forEachEntry([&](const JarEntry& entry) {
        bytes += entry.packing.size;
        return fitsPackageBounds(++entries, bytes);
    });
}

/// One word in a file of arguments, where the tool takes a backslash to keep the next byte as it
/// is.
QByteArray argumentWord(const QByteArray& word)
{
    QByteArray quoted;
    for (const char byte : word) {
        if (!std::isalnum(static_cast<unsigned char>(byte)))
            quoted += '\\';
        quoted += byte;
    }
    return quoted;
}

bool isComplete(const JarMember& member, const QString& directory)
{
    // As bytes, since a member's name need not be UTF-8.
    const QByteArray path = fileSystemBytes(directory) + '/' + member.name;
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 &&
           (S_ISDIR(status.st_mode) || status.st_size == member.size);
}

} // namespace

bool unpackJar(const QString& jar, const QString& directory)
{
    const auto members = fitsWorkDirectory(jar) ? listJarMembers(jar) : std::nullopt;
    // The tool works in the directory that the walk opened, which no link can divert.
    const uqx::UniqueFd target = members ? uqx::openDirectory(directory) : uqx::UniqueFd();
    return target && std::ranges::all_of(*members, isSafe) &&
           // by path: the JAR is a private copy in a work directory of root's own
           runTool({jarTool(), "-xvf", jar}, {.workingDirectoryFd = target.get(), .quiet = true}) &&
           std::ranges::all_of(
               *members, [&](const JarMember& member) { return isComplete(member, directory); });
}

bool packJar(const QString& jar, const QString& manifest, const QString& directory,
             const QByteArrayList& fileNames)
{
    // The names go through a file of arguments, since a command line is text and they are bytes.
    // The tool drops the "./" again, but without it takes "-x" for an option and "@x" for a list.
    QByteArray arguments;
    for (const QByteArray& name : fileNames)
        arguments += "-C " + argumentWord(fileSystemBytes(directory)) + ' ' +
                     argumentWord("./" + name) + '\n';
    const QString argumentFile = directory + "/.arguments";
    const bool packed =
        replaceFile(argumentFile, arguments) == uqx::Replaced::Yes &&
        // by path: the package, its manifest and its members are in a work directory of root's own
        runTool({jarTool(), "-cvfm0", jar, manifest, '@' + argumentFile}, {.quiet = true}) &&
        listJarMembers(jar);
    return removeFile(argumentFile) && packed;
}

} // namespace plix
