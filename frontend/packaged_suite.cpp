/*
 * Turns a hand-over package, a bundle or a descriptor into the paths of a suite's files. Both
 * archive kinds go through extract(): a private copy is unpacked into a new work directory, the
 * file names are made readable as text, and the JAR and JAD are picked out. For a package the
 * manifest is read first, and the unpacked files must match it before the user sees the preview.
 * The work directory changes hands on the way: extract() passes it on even after a failure, while
 * openPackage() withholds it until the user has accepted.
 */
#include "frontend/packaged_suite.h"

#include "frontend/jar_tool.h"
#include "frontend/jar_url.h"
#include "frontend/package_format.h"
#include "frontend/preview.h"
#include "frontend/tar_check.h"
#include "frontend/work_directory.h"
#include "package/byte_text.h"
#include "package/jar_contents.h"
#include "package/status.h"
#include "package/suite_properties.h"
#include "platform/base/beneath.h"
#include "platform/setup/setup_utility.h"
#include "storage/file_utils.h"
#include "storage/pick_up.h"
#include "storage/process.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

using namespace plix;

namespace {

constexpr int kForbidLocalDescriptorsSwitch = 207;

bool isDescriptorName(const QString& name)
{
    return name.endsWith(kJadExtension, Qt::CaseInsensitive);
}

bool isContentName(const QString& name)
{
    return name.endsWith(kJarExtension, Qt::CaseInsensitive) ||
           name.endsWith(kDcfExtension, Qt::CaseInsensitive);
}

bool existsWithExtension(const QString& path, QLatin1StringView extension)
{
    return path.endsWith(extension, Qt::CaseInsensitive) && QFileInfo::exists(path);
}

bool unpackBundle(const QString& bundle, const QString& directory)
{
    // tar runs in the directory that the walk opened, and finds the bundle from there.
    const uqx::UniqueFd target = uqx::openDirectory(directory);
    // Has to be absolute, because the tool runs in another directory and would look for a relative
    // path there.
    const QString archive = QFileInfo(bundle).absoluteFilePath();
    const auto command =
        target ? vettedTarCommandIn(archive, target.get(), TarKind::Bundle) : std::nullopt;
    return command && runTool(*command, {.workingDirectoryFd = target.get(), .quiet = true});
}

// Pairs a file extension with its unpacker, so that extract() serves packages and bundles alike.
struct ArchiveFormat {
    QLatin1StringView extension;
    bool (*unpack)(const QString& archive, const QString& directory);
};

bool unpackCopy(const ArchiveFormat& format, const QString& archive, const QString& directory)
{
    // What it unpacks to is checked on the copy; this only keeps the copy itself within bounds.
    const PrivateCopy copy(archive, "archive" + format.extension, kMaxPackageBytes);
    // The unpacker checks and unpacks this same copy, so a change to the original in between has
    // no effect.
    return copy && format.unpack(copy.path(), directory);
}

/// The bytes that a file name becomes in a path of the library's text: what is no UTF-8 turns into
/// U+FFFD.
QByteArray asTextName(const QByteArray& name)
{
    return fileSystemBytes(pathFromBytes(name));
}

/// Renames what was unpacked below `dir` so that every name reads as UTF-8, as the paths handed to
/// the caller must. A suite whose name is no UTF-8 travels under its own bytes.
bool giveTextNames(int dir)
{
    // All names are gathered before the first rename, since renaming during readdir() could make
    // it skip or repeat entries.
    QByteArrayList names;
    // closedir() also closes the descriptor that the stream was made from, so it gets a duplicate
    // and `dir` stays open for the renames.
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(::dup(dir)), ::closedir);
    while (const dirent* entry = entries ? ::readdir(entries.get()) : nullptr) {
        const QByteArray name = entry->d_name;
        if (name != "." && name != "..")
            names.append(name);
    }
    return entries && std::ranges::all_of(names, [dir](const QByteArray& name) {
               // A plain file or a link fails to open here and is only renamed; a directory is
               // entered first and renamed afterwards.
               const uqx::UniqueFd subdirectory(::openat(
                   dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
               const QByteArray text = asTextName(name);
               // Two names can become the same text: a lone byte FF and a lone byte FE both turn
               // into U+FFFD. RENAME_NOREPLACE then fails the second rename, and with it the whole
               // unpacking, instead of losing a file.
               return (!subdirectory || giveTextNames(subdirectory.get())) &&
                      (text == name || ::renameat2(dir, name.constData(), dir, text.constData(),
                                                   RENAME_NOREPLACE) == 0);
           });
}

bool unpackWithTextNames(const ArchiveFormat& format, const QString& archive,
                         const QString& directory)
{
    const uqx::UniqueFd dir = uqx::openDirectory(directory);
    return dir && unpackCopy(format, archive, directory) && giveTextNames(dir.get());
}

int extract(const ArchiveFormat& format, const QString& path, QString& jar, QString& jad,
            QString& tmpDir)
{
    // Checked before the work directory is made, so this result leaves `tmpDir` as it was.
    if (!existsWithExtension(path, format.extension))
        return Status::NotFound;
    WorkDirectory work;
    if (!work)
        return Status::IoError;

    // J2ME_PLIX_PickUpJadAndJar() takes the JAD before the JAR, the reverse of the order used
    // here.
    const int status = unpackWithTextNames(format, path, work.path())
                           ? J2ME_PLIX_PickUpJadAndJar(work.path(), jad, jar)
                           : Status::Failed;
    // Released after a failed unpacking too: the caller has to remove what was written so far.
    tmpDir = work.release();
    return status;
}

bool declaresPackage(const J2ME_PLIX_SuiteProperties& manifest)
{
    // A JAR that lacks one of the three entries counts as an ordinary suite, not as a damaged
    // package.
    return manifest.distributionPackage == kPackageVersion &&
           isDescriptorName(manifest.distributionDescriptor) &&
           isContentName(manifest.distributionContent);
}

/// Whether the unpacked file is the one that the manifest names, under the name it was given.
bool isDeclared(const QString& file, const QString& declaredName)
{
    // The path has the work directory in front, so only its end is compared. The declared name
    // goes through asTextName() because giveTextNames() did the same to the file. It cannot be
    // empty, which would match everything: declaresPackage() has asked for an extension.
    return fileSystemBytes(file).endsWith(asTextName(bytesOf(declaredName)));
}

/// Unpacks the package, and checks that it holds the two files that its manifest names.
bool extractDeclaredFiles(const QString& path, const J2ME_PLIX_SuiteProperties& manifest,
                          QString& jar, QString& jad, QString& tmpDir)
{
    return J2ME_PLIX_Extract_QSDJar(path, jar, jad, tmpDir) == Status::Ok &&
           isDeclared(jar, manifest.distributionContent) &&
           isDeclared(jad, manifest.distributionDescriptor);
}

bool userAccepts(const QString& jad)
{
    QString jarName;
    int size = 0;
    bool accepted = false;
    return J2ME_PLIX_ViewJad(jad, jarName, size, accepted) == Status::Ok && accepted;
}

int openPackage(const QString& path, const J2ME_PLIX_SuiteProperties& manifest, QString& jar,
                QString& jad, QString& tmpDir)
{
    QString unpackedJar;
    QString unpackedJad;
    QString directory;
    // Captured by reference, since `directory` is still empty here and is filled by the
    // extraction, even by one that fails.
    auto cleanUp = qScopeGuard([&directory] {
        if (!directory.isEmpty())
            J2ME_PLIX_RmRf(directory);
    });
    if (!extractDeclaredFiles(path, manifest, unpackedJar, unpackedJad, directory))
        return Status::Failed;
    if (!userAccepts(unpackedJad))
        return Status::UserCancelled;

    // From here on the directory is the caller's, also when the kind of the inner JAR is refused
    // below.
    cleanUp.dismiss();
    jar = unpackedJar;
    jad = unpackedJad;
    tmpDir = directory;
    const uqx::drm::Kind kind = contentKindOf(jar);
    return kind == uqx::drm::Plain || kind == uqx::drm::Package ? kPackageAccepted : Status::Failed;
}

} // namespace

int J2ME_PLIX_CheckQSDJAR(const QString& path, QString& jar, QString& jad, QString& tmpDir,
                          bool& otaSave)
{
    // A protected file is not opened to look for a package inside; it is left to be installed as
    // it is.
    switch (contentKindOf(path)) {
    case uqx::drm::Plain:
        break;
    case uqx::drm::Package:
    case uqx::drm::ForwardLocked:
    case uqx::drm::CombinedDelivery:
        return kNoPackage;
    default:
        return Status::Failed;
    }

    const auto manifestText = manifestTextOf(path);
    if (!manifestText)
        return Status::Failed;
    // The earlier returns leave `otaSave` as the caller had it; from here on it is false unless an
    // accepted package asks for the report.
    otaSave = false;
    J2ME_PLIX_SuiteProperties manifest;
    if (manifest.parseManifestContent(*manifestText) != Status::Ok)
        return Status::Failed;
    if (!declaresPackage(manifest))
        return kNoPackage;

    const int result = openPackage(path, manifest, jar, jad, tmpDir);
    otaSave = result == kPackageAccepted && manifest.otaSave == "1";
    return result;
}

int J2ME_PLIX_Extract_QSDJar(const QString& path, QString& jar, QString& jad, QString& tmpDir)
{
    return extract({kJarExtension, unpackJar}, path, jar, jad, tmpDir);
}

int J2ME_PLIX_Extract_J2meTar(const QString& path, QString& jar, QString& jad, QString& tmpDir)
{
    jar = "";
    jad = "";
    return extract({kBundleExtension, unpackBundle}, path, jar, jad, tmpDir);
}

bool J2ME_PLIX_ConfirmFileType(const QString& path)
{
    if (!existsWithExtension(path, kBundleExtension))
        return false;
    const auto files = vettedTarFiles(path, TarKind::Bundle);
    // No name has both kinds of extension, so two files with one of each kind leave no room for a
    // third or a duplicate. Only names are looked at, not contents.
    return files && files->size() == 2 && std::ranges::any_of(*files, isContentName) &&
           std::ranges::any_of(*files, isDescriptorName);
}

bool J2ME_PLIX_CheckQSDJAD(const QString& jadPath, QString& jarPath)
{
    // Starts as forbidden, so a query that leaves it alone refuses the descriptor.
    int forbidden = 1;
    SETUP_Utility::getFlexBit(kForbidLocalDescriptorsSwitch, &forbidden);
    J2ME_PLIX_SuiteProperties jad;
    if (forbidden != 0 || jad.parseFile(jadPath) != Status::Ok)
        return false;

    const auto name = jarNameInUrl(jad.jarUrl);
    if (!name)
        return false;
    // A URL such as "games/.jar" ends here. This is the one failure that also clears `jarPath`;
    // the others keep its old value.
    if (name->isEmpty()) {
        jarPath = "";
        return false;
    }
    const QString found = _javaJarFind(jadPath, *name);
    if (found.isEmpty())
        return false;
    jarPath = found;
    return true;
}

QString _javaJarFind(const QString& path, const QString& fileName)
{
    const QString wanted = fileName.toLower();
    // A link named like the JAR would have the suite installed from anywhere.
    QDirIterator entries(QFileInfo(path).absolutePath(),
                         QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    // The first match wins, so when "Game.jar" and "GAME.JAR" lie side by side, the directory's
    // order decides.
    while (entries.hasNext()) {
        const QFileInfo entry = entries.nextFileInfo();
        if (entry.fileName().toLower() == wanted)
            return entry.absoluteFilePath();
    }
    return {};
}
