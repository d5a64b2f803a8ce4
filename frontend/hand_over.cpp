#include "frontend/hand_over.h"

#include "engine/suite_layout.h"
#include "frontend/jar_tool.h"
#include "frontend/package_format.h"
#include "frontend/work_directory.h"
#include "package/byte_text.h"
#include "package/status.h"
#include "package/suite_properties.h"
#include "platform/am/am_global.h"
#include "storage/device_layout.h"
#include "storage/devices.h"
#include "storage/file_io.h"
#include "storage/file_utils.h"
#include "storage/process.h"
#include "storage/suite_index.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

#include <sys/stat.h>

using namespace plix;

namespace {

// Results of splitSuiteJarName().
constexpr int kPlainJar = 0;
constexpr int kDrmPackage = 1;

constexpr QLatin1StringView kProtectedJarExtension(".drm.jar");

/// Whether the suite came with the phone, which a card's index and directories cannot vouch for.
bool isFactorySuite(int suiteId)
{
    const QString javaHome = J2ME_PLIX_GetJavaHome(AM_Global::Phone);
    const bool hasFactoryHome =
        J2ME_PLIX_GetSuiteHome(suiteId) == suiteHomeIn(javaHome, suiteId, SuiteArea::Factory);
    const AM_Global::Device device = deviceOf(suiteId);
    return device == AM_Global::Preload || (device == AM_Global::Phone && hasFactoryHome);
}

/// A registry may come from a memory card, and must not send any other file of the phone away.
/// Only the files of a factory suite are links to elsewhere.
bool isOwnFile(int suiteId, const QString& path)
{
    const QString home = QFileInfo(J2ME_PLIX_GetSuiteHome(suiteId)).canonicalFilePath();
    return isFactorySuite(suiteId) || QFileInfo(path).canonicalPath() == home + kFilesDir;
}

std::optional<SuiteFiles> installedFiles(int suiteId)
{
    auto suite = registeredFilesOf(suiteId);
    if (!suite || !isOwnFile(suiteId, suite->jar) ||
        (!suite->jad.isEmpty() && !isOwnFile(suiteId, suite->jad)))
        return std::nullopt;
    return suite;
}

bool runQuietly(const QStringList& command)
{
    return runTool(command, {.quiet = true});
}

bool copyFile(const QString& source, const QString& target)
{
    return runQuietly({"cp", asOperand(source), asOperand(target)});
}

bool openToEveryone(const QString& path)
{
    return ::chmod(fileSystemBytes(path).constData(), ACCESSPERMS) == 0;
}

/// Splits an installed JAR's file name into the base and the extension under which it travels.
int splitSuiteJarName(const QString& jarPath, QString& base, QString& ext)
{
    if (!jarPath.endsWith(kJarExtension))
        return Status::Failed;
    const QString fileName = fileNameOf(jarPath);
    const uqx::drm::Kind kind =
        fileName.endsWith(kProtectedJarExtension) ? contentKindOf(jarPath) : uqx::drm::Plain;
    if (kind == uqx::drm::Package) {
        base = fileName.chopped(kProtectedJarExtension.size());
        ext = kDcfExtension;
        return kDrmPackage;
    }
    base = fileName.chopped(kJarExtension.size());
    ext = kJarExtension;
    return kind == uqx::drm::Plain ? kPlainJar : Status::Failed;
}

/// The suite's name in a form that stays one visible file on both phones. Empty without a name.
QString packageNameOf(const SuiteFiles& suite)
{
    if (suite.jad.isEmpty())
        return QFileInfo(suite.jar).baseName();
    J2ME_PLIX_SuiteProperties jad;
    if (jad.parseFile(suite.jad) != Status::Ok)
        return {};
    // Separators, control characters, and the dot that would hide the file from the receiver.
    const QRegularExpression unfit(R"([/\\\x00-\x1f\x7f]|^\.)");
    return decodeByteText(jad.name).replace(unfit, "_");
}

QByteArray packageManifest(const QString& jadName, const QString& contentName, bool otaSave)
{
    return QString("Distribution-Package: %1\n"
                   "Distribution-Descriptor-Filename: %2\n"
                   "Distribution-Content-Filename: %3\n"
                   "Qono-OTA-Save: %4\n\n")
        .arg(kPackageVersion, jadName, contentName, otaSave ? "1" : "0")
        .toUtf8();
}

bool writePackage(const QString& package, const SuiteFiles& suite, const QString& name,
                  const WorkDirectory& work, bool otaSave)
{
    const bool plain = contentKindOf(suite.jar) == uqx::drm::Plain;
    const QString contentName = name + (plain ? kJarExtension : kDcfExtension);
    const QString jadName = name + kJadExtension;
    const QString content = work.filePath(contentName);
    const QString jad = work.filePath(jadName);
    const QString manifest = work.filePath("MANIFEST.MF");

    return replaceFile(manifest, packageManifest(jadName, contentName, otaSave)) &&
           copyFile(suite.jar, content) && copyFile(suite.jad, jad) &&
           packJar(package, manifest, work.path(), {contentName, jadName}) && removeFile(content) &&
           removeFile(jad) && removeFile(manifest);
}

/// Builds the package in the work directory's "qsd" folder. `ext` is for a JAR that travels alone.
int buildQSDPackage(const QString& jarPath, const QString& jadPath, const WorkDirectory& workDir,
                    QString& out, const QString& ext, bool otaSave)
{
    const SuiteFiles suite{jarPath, jadPath};
    const QString name = packageNameOf(suite);
    const QString folder = workDir.filePath("qsd");
    if (!workDir || name.isEmpty() || J2ME_PLIX_EnsureDir(folder) != Status::Ok)
        return Status::Failed;

    out = folder + '/' + name + (jadPath.isEmpty() ? ext : kJarExtension);
    const bool built = jadPath.isEmpty() ? copyFile(jarPath, out)
                                         : writePackage(out, suite, name, workDir, otaSave);
    return built && openToEveryone(out) ? Status::Ok : Status::Failed;
}

bool writeBundle(const QString& bundle, const SuiteFiles& suite, const QString& base)
{
    // Other phones' bundles have their members in "tmp/" too.
    const QString folder = "tmp/";
    const WorkDirectory work;
    if (!work || J2ME_PLIX_EnsureDir(work.filePath(folder)) != Status::Ok)
        return false;

    QStringList command{"tar", "--no-unquote", "-cf", asOperand(bundle), "-C", work.path()};
    const auto stage = [&](const QString& source, QLatin1StringView extension) {
        command.append(folder + base + extension);
        return copyFile(source, work.filePath(command.last()));
    };
    return stage(suite.jar, kJarExtension) &&
           (suite.jad.isEmpty() || stage(suite.jad, kJadExtension)) && runQuietly(command);
}

/// The suite's "Files" directory, made writable for the program that sends and removes the bundle.
std::optional<QString> openFilesDirectory(int suiteId)
{
    const QString home = J2ME_PLIX_GetSuiteHome(suiteId);
    const QString files = home + kFilesDir;
    if (!isOwnSuiteHome(suiteId, home) || !isRealDirectory(files))
        return std::nullopt;
    // A memory card's file system may know no modes, so a refusal is no failure.
    openToEveryone(files);
    return files;
}

} // namespace

int J2ME_JAM_ToQSDJar(int suiteId, QString& out)
{
    const auto suite = installedFiles(suiteId);
    QString workDir;
    return suite ? J2ME_JAM_ToQSDJar(suite->jar, suite->jad, out, workDir, false) : Status::Failed;
}

int J2ME_JAM_ToQSDJar(const QString& jarPath, const QString& jadPath, QString& out,
                      QString& workDir, bool otaSave)
{
    QString base;
    QString ext;
    if (splitSuiteJarName(jarPath, base, ext) == Status::Failed)
        return Status::Failed;

    WorkDirectory work;
    QString package;
    if (buildQSDPackage(jarPath, jadPath, work, package, ext, otaSave) != Status::Ok)
        return Status::Failed;
    if (otaSave) {
        const QString renamed = work.filePath(fileNameOf(jarPath));
        if (!runQuietly({"mv", package, renamed}))
            return Status::Failed;
        package = renamed;
    }
    out = package;
    workDir = work.release();
    return Status::Ok;
}

int J2ME_PLIX_ToQSDJar(int suiteId, QString& out)
{
    return J2ME_JAM_ToQSDJar(suiteId, out);
}

int J2ME_PLIX_ToQSDJar(const QString& jarPath, const QString& jadPath, QString& out,
                       QString& workDir, bool otaSave)
{
    return J2ME_JAM_ToQSDJar(jarPath, jadPath, out, workDir, otaSave);
}

int J2ME_JAM_Compress(int suiteId, QString& out)
{
    const auto suite = installedFiles(suiteId);
    const auto files = suite ? openFilesDirectory(suiteId) : std::nullopt;
    if (!files)
        return Status::Failed;
    QString base;
    QString ext;
    const int kind = splitSuiteJarName(suite->jar, base, ext);
    if (kind == Status::Failed)
        return Status::Failed;

    // Anyone may have put a link under this name, and the tools would write through it.
    const QString target = *files + '/' + base + (kind == kDrmPackage ? ext : kBundleExtension);
    if (!removeFile(target))
        return Status::Failed;
    if (!(kind == kDrmPackage ? copyFile(suite->jar, target) : writeBundle(target, *suite, base))) {
        removeFile(target);
        return Status::Failed;
    }
    out = target;
    return Status::Ok;
}

int J2ME_JAM_DeleteFile(QString& path)
{
    return runQuietly({"rm", "-f", "--", path}) ? Status::Ok : Status::Failed;
}
