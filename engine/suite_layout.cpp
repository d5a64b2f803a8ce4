/*
 * Decides where a suite's files lie in its home, and recognises, reads and removes such homes.
 * genInstallPath() and genPreloadPath() share one routine and differ only in the area. It reads
 * the manager's suiteId, suiteDir, jarPath and jadPath, so these must be set before, and it
 * creates the directories. Icon paths are worked out after it, because they are checked against
 * the paths that it sets.
 */
#include "engine/suite_layout.h"

#include "engine/manager.h"
#include "package/byte_text.h"
#include "package/status.h"
#include "storage/file_io.h"
#include "storage/file_utils.h"
#include "storage/index_file.h"
#include "storage/registry_file.h"
#include "storage/suite_queries.h"

#include <QStringList>

#include <algorithm>

namespace plix {

namespace {

// Cuts four characters without looking at them: "game.jar" gives "game". Callers must pass a name
// that ends in such an extension.
QString withoutExtension(QString jarName)
{
    jarName.chop(QLatin1StringView(".jar").size());
    return jarName;
}

bool hasControlCharacter(const QString& name)
{
    return std::ranges::any_of(name, [](QChar c) { return c < u' ' || c == u'\x7f'; });
}

// Keeps only the icon's extension: "/img/logo.png" for the stem "suiteicon" becomes
// "suiteicon.png". The extension is dropped when it holds a control character or when the result
// would overwrite one of the suite's own files, as "x.jar" would in a suite whose JAR is
// "suiteicon.jar".
QString iconFile(const J2ME_PLIX_Manager& manager, const QString& stem, const QString& icon)
{
    if (icon.isEmpty())
        return "";

    const QString name = decodeByteText(fileNameOf(icon));
    const qsizetype dot = name.lastIndexOf('.');
    const QString extension = dot < 0 ? QString() : name.sliced(dot);
    const QString bare = manager.suiteDir + kFilesDir + '/' + stem;

    // Memory cards do not tell upper from lower case.
    const QStringList taken = {manager.installedJarPath, manager.installedJadPath, manager.apPath,
                               manager.iiPath, manager.ssPath};
    const bool usable =
        !hasControlCharacter(extension) && !taken.contains(bare + extension, Qt::CaseInsensitive);
    return usable ? bare + extension : bare;
}

int generatePaths(J2ME_PLIX_Manager& manager, SuiteArea area)
{
    const QString files = manager.suiteDir + kFilesDir;
    manager.registryPath = registryPathIn(manager.suiteDir);
    manager.permFilePath = manager.suiteDir + "/permfile.txt";
    manager.rmsDir = manager.suiteDir + kRecordStoreDir;
    manager.installedJarPath = files + '/' + fileNameOf(manager.jarPath);
    manager.installedJadPath =
        manager.jadPath.isEmpty() ? "" : files + '/' + fileNameOf(manager.jadPath);

    const QString base = files + '/' + withoutExtension(fileNameOf(manager.jarPath));
    manager.apPath = base + ".ap";
    manager.iiPath = base + ".ii";
    manager.ssPath = base + ".ss";
    manager.skipvaneSuiteId = skipvaneIdOf(manager.suiteId, area, manager.jarPath);

    // The home comes first because the other two lie in it. On a failure the paths stay set and
    // the directories made so far remain.
    for (const QString& directory : {manager.suiteDir, manager.rmsDir, files}) {
        if (J2ME_PLIX_EnsureDir(directory) != Status::Ok)
            return Status::IoError;
    }
    return Status::Ok;
}

} // namespace

bool holdsSuite(const QString& directory)
{
    return isRealDirectory(directory) && hasContent(registryPathIn(directory));
}

// The registry goes first, so that if the rest cannot be removed, holdsSuite() no longer takes the
// remains for a suite. A directory that is already missing counts as removed.
bool removeSuiteDirectory(const QString& directory)
{
    if (holdsSuite(directory))
        removeFile(registryPathIn(directory));
    return isMissing(directory) || J2ME_PLIX_RmRf(directory) == Status::Ok;
}

std::optional<SuiteFiles> registeredFilesOf(int id)
{
    QString jar;
    QString jad;
    int heapSize = 0;
    if (J2ME_PLIX_GetSimpleRegistry(id, jar, jad, heapSize) != Status::Ok)
        return std::nullopt;
    return SuiteFiles{decodeByteText(jar), decodeByteText(jad)};
}

// Without a slash lastIndexOf() gives -1, so the slice starts at 0 and the whole name comes back;
// an empty path gives an empty name.
QString fileNameOf(const QString& path)
{
    return path.sliced(path.lastIndexOf('/') + 1);
}

QString skipvaneIdOf(int id, SuiteArea area, const QString& jarPath)
{
    return encodeByteText(relativeSuiteHome(id, area) + kFilesDir + '/' +
                          withoutExtension(fileNameOf(jarPath)));
}

// The two file names are joined only so that one scan covers both; an empty JAD path adds nothing.
// The index line is tried with the manifest's values and 0 for the identifier.
bool canBeRecorded(const J2ME_PLIX_Manager& manager, const J2ME_PLIX_SuiteProperties& manifest)
{
    constexpr int anyId = 0;
    return !hasControlCharacter(fileNameOf(manager.jarPath) + fileNameOf(manager.jadPath)) &&
           fitsIndexLine(
               {.id = anyId,
                .name = manifest.name,
                .vendor = manifest.vendor,
                .version = manifest.version,
                .skipvaneId = skipvaneIdOf(anyId, SuiteArea::Downloaded, manager.jarPath)});
}

QString suiteIconFile(const J2ME_PLIX_Manager& manager, const QString& icon)
{
    return iconFile(manager, "suiteicon", icon);
}

QString midletIconFile(const J2ME_PLIX_Manager& manager, qsizetype n, const QString& icon)
{
    return iconFile(manager, "MIDlet-" + QString::number(n), icon);
}

QString relativeIconPath(const J2ME_PLIX_Manager& manager)
{
    // Cuts off the home and the slash after it, so the icon's path must begin with suiteDir:
    // "/a/b/Files/suiteicon.png" in "/a/b" gives "Files/suiteicon.png".
    return manager.suiteIconPath.isEmpty()
               ? ""
               : manager.suiteIconPath.sliced(manager.suiteDir.size() + 1);
}

} // namespace plix

int J2ME_PLIX_Manager::genInstallPath()
{
    return plix::generatePaths(*this, plix::SuiteArea::Downloaded);
}

int J2ME_PLIX_Manager::genPreloadPath()
{
    return plix::generatePaths(*this, plix::SuiteArea::Factory);
}
