#include "frontend/hand_over.h"

#include "engine/suite_layout.h"
#include "frontend/jar_tool.h"
#include "frontend/package_format.h"
#include "frontend/work_directory.h"
#include "package/byte_text.h"
#include "package/status.h"
#include "package/suite_properties.h"
#include "platform/am/am_global.h"
#include "platform/base/beneath.h"
#include "platform/base/shared_folder.h"
#include "storage/device_layout.h"
#include "storage/devices.h"
#include "storage/file_io.h"
#include "storage/file_utils.h"
#include "storage/process.h"
#include "storage/suite_index.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <utility>

#include <fcntl.h>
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

/// Where the phone keeps the suites that it was shipped with. Only root can change it.
QString factoryArea()
{
    return QFileInfo(AM_Global::getPreloadDir()).canonicalFilePath();
}

/// What a factory suite's link in `filesDir` leads to, when that lies in the factory area.
uqx::UniqueFd openFactoryFile(const uqx::Parent& link, const QString& filesDir)
{
    std::array<char, PATH_MAX> target{};
    const ssize_t length =
        ::readlinkat(link.dir.get(), link.name.constData(), target.data(), target.size());
    if (length <= 0 || std::cmp_equal(length, target.size()))
        return {};
    const QString resolved =
        QFileInfo(QDir(filesDir).absoluteFilePath(pathFromBytes({target.data(), length})))
            .canonicalFilePath();
    const QString area = factoryArea();
    if (area.isEmpty() || !resolved.startsWith(area + '/'))
        return {};
    return openRegularFile(resolved);
}

std::optional<QByteArray> contentOf(const uqx::UniqueFd& file)
{
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > kMaxPackageBytes)
        return std::nullopt;
    return readUpTo(file.get(), qsizetype(status.st_size));
}

/// The bytes of an installed suite's JAR or descriptor. The registry may come from a memory card,
/// and everyone may write to the suite's home, so only a regular file in the home's "Files" is
/// taken; for a factory suite, also a link there into the factory area.
std::optional<QByteArray> ownFileOf(int suiteId, const QString& path)
{
    const QString home = J2ME_PLIX_GetSuiteHome(suiteId);
    const QString files = QDir::cleanPath(home + kFilesDir);
    if (!isOwnSuiteHome(suiteId, home) || QFileInfo(path).absolutePath() != files)
        return std::nullopt;
    const std::optional<uqx::Parent> parent = uqx::openParent(path);
    if (!parent)
        return std::nullopt;
    uqx::UniqueFd file = uqx::openIn(parent->dir.get(), parent->name.constData(), O_RDONLY);
    if (!file && errno == ELOOP && isFactorySuite(suiteId))
        file = openFactoryFile(*parent, files);
    return contentOf(file);
}

/// Private copies of an installed suite's JAR and descriptor, under their own names, which nobody
/// else can change while they are packed.
class SuiteCopy {
public:
    explicit SuiteCopy(int suiteId) : m_isComplete(copy(suiteId)) {}

    explicit operator bool() const { return m_isComplete; }
    [[nodiscard]] const SuiteFiles& files() const { return m_files; }

private:
    bool copy(int suiteId)
    {
        const auto registered = registeredFilesOf(suiteId);
        return m_directory && registered && copyOwnFile(suiteId, registered->jar, m_files.jar) &&
               (registered->jad.isEmpty() || copyOwnFile(suiteId, registered->jad, m_files.jad));
    }

    bool copyOwnFile(int suiteId, const QString& source, QString& copy) const
    {
        const auto bytes = ownFileOf(suiteId, source);
        copy = m_directory.filePath(fileNameOf(source));
        return bytes && replaceFile(copy, *bytes) == uqx::Replaced::Yes;
    }

    WorkDirectory m_directory;
    SuiteFiles m_files;
    bool m_isComplete;
};

bool runQuietly(const QStringList& command)
{
    return runTool(command, {.quiet = true});
}

/// How a suite's file is reached. A memory card's owner may put a link at it that leads to any file
/// of the phone, which root would then hand over: a link that a card holds is not followed.
Links linksOf(const QString& suiteFile)
{
    return uqx::isOnMemoryCard(suiteFile) ? Links::Refuse : Links::Follow;
}

/// Copies a suite's file into a work directory, root's own, which nobody else may enter.
bool copyFile(const QString& source, const QString& target)
{
    const uqx::UniqueFd file = openRegularFile(source, linksOf(source));
    // cp reads the file opened here, through this process's descriptor.
    const QString opened = QString("/proc/%1/fd/%2").arg(::getpid()).arg(file.get());
    const QString into = asOperand(target);
    return file && runQuietly({"cp", opened, into}); // by path: into root's own work directory
}

bool openToEveryone(const QString& path)
{
    const uqx::UniqueFd package = openRegularFile(path, Links::Refuse);
    return package && ::fchmod(package.get(), ACCESSPERMS) == 0;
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

/// A byte that would make the name more than one visible file: a separator or a control character.
bool isUnfitInName(char byte)
{
    const auto code = static_cast<unsigned char>(byte);
    return byte == '/' || byte == '\\' || code < 0x20 || code == 0x7f;
}

/// The suite's name as the bytes of a file name that stays one visible file on both phones. It
/// keeps the descriptor's bytes, even where they are no UTF-8, so that the receiver finds the
/// members that the manifest names. Empty without a name.
QByteArray packageNameOf(const SuiteFiles& suite)
{
    if (suite.jad.isEmpty())
        return fileSystemBytes(QFileInfo(suite.jar).baseName());
    J2ME_PLIX_SuiteProperties jad;
    if (jad.parseFile(suite.jad) != Status::Ok)
        return {};
    QByteArray name = bytesOf(jad.name);
    std::ranges::replace_if(name, isUnfitInName, '_');
    // A leading dot would hide the file from the receiver.
    if (name.startsWith('.'))
        name[0] = '_';
    return name;
}

QByteArray packageManifest(const QByteArray& jadName, const QByteArray& contentName, bool otaSave)
{
    return "Distribution-Package: " + QByteArray(kPackageVersion.latin1()) +
           "\nDistribution-Descriptor-Filename: " + jadName +
           "\nDistribution-Content-Filename: " + contentName +
           "\nQono-OTA-Save: " + (otaSave ? "1" : "0") + "\n\n";
}

/// Copies a file into the work directory under a name of any bytes.
bool copyAs(const QString& source, int workDir, const QByteArray& name)
{
    const auto bytes = readFile(source, linksOf(source), kMaxPackageBytes);
    uqx::UniqueFd copy =
        uqx::openIn(workDir, name.constData(), O_WRONLY | O_CREAT | O_EXCL, DEFFILEMODE);
    return bytes && copy && writeAll(copy.get(), *bytes) && copy.close();
}

bool writePackage(const QString& package, const SuiteFiles& suite, const QByteArray& name,
                  const WorkDirectory& work, bool otaSave)
{
    const bool plain = contentKindOf(suite.jar) == uqx::drm::Plain;
    const QByteArray contentName = name + (plain ? kJarExtension : kDcfExtension).latin1();
    const QByteArray jadName = name + kJadExtension.latin1();
    const QString manifest = work.filePath("MANIFEST.MF");
    const uqx::UniqueFd dir = uqx::openDirectory(work.path());
    const auto remove = [&dir](const QByteArray& file) {
        return ::unlinkat(dir.get(), file.constData(), 0) == 0;
    };

    return dir &&
           replaceFile(manifest, packageManifest(jadName, contentName, otaSave)) ==
               uqx::Replaced::Yes &&
           copyAs(suite.jar, dir.get(), contentName) && copyAs(suite.jad, dir.get(), jadName) &&
           packJar(package, manifest, work.path(), {contentName, jadName}) && remove(contentName) &&
           remove(jadName) && removeFile(manifest);
}

/// Builds the package in the work directory's "qsd" folder. `ext` is for a JAR that travels alone.
int buildQSDPackage(const QString& jarPath, const QString& jadPath, const WorkDirectory& workDir,
                    QString& out, const QString& ext, bool otaSave)
{
    const SuiteFiles suite{jarPath, jadPath};
    const QByteArray name = packageNameOf(suite);
    const QString folder = workDir.filePath("qsd");
    if (!workDir || name.isEmpty() || J2ME_PLIX_EnsureDir(folder) != Status::Ok)
        return Status::Failed;

    // The caller gets the path as text, so only the package itself has a name that is UTF-8.
    out = folder + '/' + pathFromBytes(name) + (jadPath.isEmpty() ? ext : kJarExtension);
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

    // by path: the bundle and the members are in work directories, root's own
    QStringList command{"tar", "--no-unquote", "-cf", asOperand(bundle), "-C", work.path()};
    const auto stage = [&](const QString& source, QLatin1StringView extension) {
        command.append(folder + base + extension);
        return copyFile(source, work.filePath(command.last()));
    };
    return stage(suite.jar, kJarExtension) &&
           (suite.jad.isEmpty() || stage(suite.jad, kJadExtension)) && runQuietly(command);
}

/// The suite's "Files" directory, made writable for the program that sends and removes the bundle,
/// and sticky, so that this program can still remove nothing of the suite's own.
std::optional<QString> openFilesDirectory(int suiteId)
{
    const QString home = J2ME_PLIX_GetSuiteHome(suiteId);
    const QString files = home + kFilesDir;
    const uqx::UniqueFd directory =
        isOwnSuiteHome(suiteId, home) ? uqx::openDirectory(files) : uqx::UniqueFd();
    if (!directory)
        return std::nullopt;
    // A memory card's file system may know no modes, so a refusal is no failure.
    ::fchmod(directory.get(), uqx::kSharedFolderMode);
    return files;
}

/// Puts a file built in a work directory into a folder that others may write: staged under a new
/// name there and renamed over whatever someone has put in its place, so nothing is written
/// through a link.
bool publish(const QString& built, const QString& target)
{
    const auto bytes = readFile(built, Links::Refuse, kMaxPackageBytes);
    return bytes && replaceFile(target, *bytes) == uqx::Replaced::Yes;
}

} // namespace

int J2ME_JAM_ToQSDJar(int suiteId, QString& out)
{
    const SuiteCopy suite(suiteId);
    QString workDir;
    return suite ? J2ME_JAM_ToQSDJar(suite.files().jar, suite.files().jad, out, workDir, false)
                 : Status::Failed;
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
        // by path: both names are in the work directory, root's own, which nobody else may enter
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
    const SuiteCopy suite(suiteId);
    const auto files = suite ? openFilesDirectory(suiteId) : std::nullopt;
    if (!files)
        return Status::Failed;
    QString base;
    QString ext;
    const int kind = splitSuiteJarName(suite.files().jar, base, ext);
    if (kind == Status::Failed)
        return Status::Failed;

    const QString name = base + (kind == kDrmPackage ? ext : kBundleExtension);
    const WorkDirectory work;
    const QString built = work.filePath(name);
    const bool isBuilt = kind == kDrmPackage ? copyFile(suite.files().jar, built)
                                             : writeBundle(built, suite.files(), base);
    if (!work || !isBuilt || !publish(built, *files + '/' + name))
        return Status::Failed;
    out = *files + '/' + name;
    return Status::Ok;
}

int J2ME_JAM_DeleteFile(QString& path)
{
    return removeFile(path) ? Status::Ok : Status::Failed;
}
