// The first-boot preload of the factory suites, and its repair.

#include "engine/removal.h"
#include "engine/saved_data.h"
#include "frontend/install.h"
#include "javapm/app_database.h"
#include "javapm/app_registration.h"
#include "javapm/java_package_manager.h"
#include "package/byte_text.h"
#include "package/status.h"
#include "platform/base/file_lock.h"
#include "platform/base/phone_path.h"
#include "platform/config/uconfig.h"
#include "storage/device_layout.h"
#include "storage/file_io.h"
#include "storage/file_utils.h"
#include "storage/identity.h"
#include "storage/index_file.h"
#include "storage/markers.h"
#include "storage/saturate.h"
#include "storage/suite_index.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>

#include <unistd.h>

using namespace plix;

namespace {

constexpr char kFactoryListPath[] = "/usr/data_resource/preloadapps/javaapps/JavaDB";

constexpr uid_t kPreloadUser = uqx::kPhoneUser;
constexpr gid_t kPreloadGroup = uqx::kJavaRuntimeGroup;

/// Stands in for the failure count when every suite was preloaded but not all are registered.
constexpr int kNotAllRegistered = 10000;

struct FactorySuite {
    QString jarPath;
    QString jadPath;
    QString folderUid;
    int number = 0;
};

/// A line is "unused||unused||JAR||JAD||folder||number", and is split from its end.
std::optional<FactorySuite> parseFactoryLine(QString line)
{
    const QLatin1StringView separator("||");
    std::array<QString, 5> fromEnd;
    for (QString& field : fromEnd) {
        const qsizetype at = line.lastIndexOf(separator);
        if (at < 0)
            return std::nullopt;
        field = line.sliced(at + separator.size());
        line.truncate(at);
    }
    const auto& [number, folderUid, jadPath, jarPath, unused] = fromEnd;
    return FactorySuite{jarPath, jadPath, folderUid, number.toInt()};
}

/// What follows the last slash of the Skipvane identifier once the JAR is installed.
QString indexedNameOf(const QString& jarPath)
{
    const QFileInfo jar(jarPath);
    const bool isProtected = jar.suffix().compare("dcf", Qt::CaseInsensitive) == 0;
    return jar.completeBaseName() + (isProtected ? ".drm" : "");
}

std::optional<QList<IndexEntry>> readPhoneIndex()
{
    const QString path = indexPathOf(AM_Global::Phone);
    return QFile::exists(path) ? readIndex(path) : std::nullopt;
}

/// The identifiers of the phone's factory suites, by indexedNameOf() their JARs.
using PreloadedSuites = QHash<QString, int>;

PreloadedSuites preloadedSuites()
{
    PreloadedSuites suites;
    for (const IndexEntry& entry : readPhoneIndex().value_or(QList<IndexEntry>())) {
        if (entry.skipvaneId.startsWith(areaName(SuiteArea::Factory)))
            suites.insert(decodeByteText(entry.skipvaneId).section('/', -1), entry.id);
    }
    return suites;
}

/// A power cut may have left a suite with its index line and little else. One that lacks only its
/// menu item gets it. One without a group is removed, unless it has been used. True when it stays.
bool completeOrRemove(J2ME_PLIX_PackageManager& manager, int suiteId, const QString& folderUid)
{
    AM_Global::Device device = AM_Global::NoDevice;
    QString currentFolder;
    QString appKey;
    QString appId;
    if (!manager.getInstalledJavaInfo(suiteId, device, currentFolder, appKey, appId)) {
        return hasSavedData(J2ME_PLIX_GetSuiteHome(suiteId)) ||
               J2ME_PLIX_Deinstall(suiteId, 0) != Status::Ok;
    }
    if (currentFolder.isEmpty() && manager.addAppToMainMenu(appKey, folderUid, kEndOfFolder))
        manager.notifyAmRMInstall(device, appKey, folderUid);
    return true;
}

/// How many of the phone's suites the application manager knows as factory suites.
std::optional<qsizetype> countRegisteredFactorySuites()
{
    const std::optional<QList<IndexEntry>> index = readPhoneIndex();
    if (!index)
        return std::nullopt;
    const QSet<int> registered = factorySuitesIn(UConfig(appDatabasePath(AM_Global::Phone), true));
    return std::ranges::count_if(
        *index, [&](const IndexEntry& entry) { return registered.contains(entry.id); });
}

/// The outcome of a run, as the result file holds it: two little-endian 32-bit numbers.
struct RunResult {
    int processed = 0;
    int failed = 0;

    [[nodiscard]] bool hasFailedSuites() const { return failed > 0 && failed != kNotAllRegistered; }
};

/// Exists from the moment the first run starts. The variable brings its own closing slash.
QString finishMarkerDir()
{
    return uqx::environmentText("UQX_LOCAL_APP_WRITE_PATH") + "am/finishPreload";
}

QString resultPath()
{
    return finishMarkerDir() + "/result.dat";
}

using StoredCounts = std::array<qint32_le, 2>;

std::optional<RunResult> readResult()
{
    StoredCounts counts{};
    // The folder is open to every program: a result that another user left tells nothing.
    const QByteArray bytes = readOwnRecord(resultPath(), sizeof counts).value_or(QByteArray());
    if (bytes.size() < qsizetype{sizeof counts})
        return std::nullopt;
    std::copy_n(bytes.constData(), sizeof counts, reinterpret_cast<char*>(counts.data()));
    return RunResult{.processed = counts[0], .failed = counts[1]};
}

void writeResult(const RunResult& result)
{
    const StoredCounts counts{qint32_le(result.processed), qint32_le(result.failed)};
    // Without the file the run counts as unfinished, and a repair finds everything in place. Two
    // programs may run one each; under the lock, what is staged beside it is a cut-off writer's.
    const uqx::FileLock lock(resultPath());
    if (!lock.isHeld())
        return;
    uqx::removeStagedCopies(resultPath());
    std::ignore = replaceOwnRecord(
        resultPath(), QByteArrayView(reinterpret_cast<const char*>(counts.data()), sizeof counts));
}

/// Keeps the runs of all programs apart, from the look at what an earlier run left to the result of
/// this one: a first boot started beside another would otherwise preload every suite once more.
uqx::FileLock lockRuns()
{
    // The lock lies beside the finish marker, whose folder the first run makes.
    J2ME_PLIX_EnsureDir(QFileInfo(finishMarkerDir()).path());
    return uqx::FileLock(finishMarkerDir());
}

RunResult runPreload(J2ME_PLIX_PackageManager& manager, bool verify)
{
    J2ME_PLIX_EnsureDir(finishMarkerDir());
    for (const char* name : {"JAMInfo", "LandmarkStore", "SystemApps", "DownloadApps"})
        J2ME_PLIX_EnsureDir(uqx::phonePath("/uqxlocal/.system/java/") + name);

    RunResult result;
    {
        const ScopedIdentity identity(kPreloadUser, kPreloadGroup);
        manager.preloadIndexedSuites(result.processed, result.failed, verify);
    }
    writeResult(result);
    return result;
}

} // namespace

int J2ME_PLIX_PackageManager::preloadJavaAll()
{
    const uqx::FileLock run = lockRuns();
    if (!run.isHeld())
        return Status::Failed;
    if (!isDirectory(finishMarkerDir()))
        return runPreload(*this, false).failed == 0 ? Status::Ok : Status::Failed;
    const std::optional<RunResult> stored = readResult();
    return stored && !stored->hasFailedSuites() ? Status::Ok : Status::Failed;
}

int J2ME_PLIX_PackageManager::verifyPreloadJavaAll()
{
    const uqx::FileLock run = lockRuns();
    if (!run.isHeld())
        return Status::Failed;
    if (const std::optional<RunResult> stored = readResult(); stored && stored->failed == 0)
        return Status::Ok;
    return runPreload(*this, true).hasFailedSuites() ? Status::Failed : Status::Ok;
}

int J2ME_PLIX_PackageManager::preloadIndexedSuites(int& processed, int& failed, bool verify)
{
    processed = failed = 0;
    // Like every Java transaction, from the first look at the index to the last registration.
    const TransactionLock transaction;
    const auto settleLeftovers = [&] {
        // What a cut transaction left is the real user's to put right, whoever the run acts as.
        const ScopedIdentity identity(::getuid(), ::getgid());
        int noSuite = -1;
        return settleLeftoverMarker(noSuite);
    };
    if (!transaction.isHeld() || (transaction.isOutermost() && !settleLeftovers())) {
        failed = 1; // so that a repair takes the run up again
        return Status::Failed;
    }

    const std::optional<QByteArray> list = readFile(uqx::phonePath(kFactoryListPath));
    if (!list) {
        // Taken for an empty list, one that cannot be read would never be repaired.
        failed = isMissing(uqx::phonePath(kFactoryListPath)) ? 0 : 1;
        return Status::Failed;
    }
    if (!verify)
        clearPreloadJava();

    const PreloadedSuites installed = verify ? preloadedSuites() : PreloadedSuites();
    const auto provide = [&](const FactorySuite& suite) {
        const auto id = installed.find(indexedNameOf(suite.jarPath));
        return (id != installed.end() && completeOrRemove(*this, *id, suite.folderUid)) ||
               preload(suite.jarPath, suite.jadPath, AM_Global::Phone, suite.folderUid,
                       suite.number);
    };
    QStringList jarPaths;
    for (const QByteArrayView bytes : Lines(*list)) {
        const QString line = stripped(pathFromBytes(bytes));
        if (line.isEmpty())
            continue;
        ++processed;
        const auto suite = parseFactoryLine(line);
        if (!suite || !provide(*suite))
            ++failed;
        else
            jarPaths += suite->jarPath;
    }
    if (failed > 0)
        return Status::Ok;

    const std::optional<qsizetype> registered = countRegisteredFactorySuites();
    if (!registered)
        return Status::Failed;
    // A suite without its line was never preloaded, or lost, whatever the databases say of it.
    const PreloadedSuites present = preloadedSuites();
    failed = saturated<int>(std::ranges::count_if(jarPaths, [&](const QString& jarPath) {
        return !present.contains(indexedNameOf(jarPath));
    }));
    if (failed == 0 && *registered < processed)
        failed = kNotAllRegistered;
    return Status::Ok;
}

bool J2ME_PLIX_PackageManager::preload(const QString& jarPath, const QString& jadPath,
                                       AM_Global::Device device, const QString& folderUid, int)
{
    AppEntry entry{.device = device};
    QString name;
    if (J2ME_PLIX_Install_Preload(jarPath, jadPath, device, entry.suiteId, entry.sizeBytes, name,
                                  entry.directory, entry.icon) == Status::Ok) {
        entry.name = decodeByteText(name);
        if (registerNew(appDatabasePath(AM_Global::Phone), JPM_PRELOAD, entry, folderUid)) {
            removeMarker(Marker::Install);
            return true;
        }
    }
    // Unless the engine rolled its failure back itself, the suite is recorded and its marker
    // stays until it is gone.
    const bool isRecorded = entry.suiteId >= 0;
    if (isRecorded && J2ME_PLIX_Deinstall(entry.suiteId, 0) == Status::Ok)
        removeMarker(Marker::Install);
    ::sync();
    return false;
}

void J2ME_PLIX_PackageManager::clearPreloadJava() {}
