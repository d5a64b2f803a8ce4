#include "javapm/suite_copy.h"

#include "engine/install_dialog.h"
#include "engine/saved_data.h"
#include "engine/suite_layout.h"
#include "package/byte_text.h"
#include "package/status.h"
#include "security/permission_file.h"
#include "storage/device_layout.h"
#include "storage/devices.h"
#include "storage/file_io.h"
#include "storage/file_utils.h"
#include "storage/markers.h"
#include "storage/registry.h"
#include "storage/registry_file.h"
#include "storage/suite_index.h"
#include "storage/tree_copy.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <utility>

#include <unistd.h>

namespace plix {
namespace {

/// The registry file that the first move onto memory card 1 makes in its Java home.
QString cardRegistryOf(AM_Global::Device device)
{
    return J2ME_PLIX_GetJavaHome(device) + "/CardRegistry";
}

/// The hidden names beside a suite's files are the original's own, such as its locks. Its saved
/// data is copied apart.
bool isSuiteFile(QByteArrayView name)
{
    const auto isDir = [name](QByteArrayView dir) { return name == dir.sliced(1); };
    return !name.startsWith('.') && !isDir(kRecordStoreDir) && !isDir(kFilesDir);
}

bool isSuiteFileBesideJar(QByteArrayView name)
{
    return !isDatabaseFile(name);
}

/// Chooses the names among `names`, as the file system of `device` tells names apart: memory cards
/// do not tell upper from lower case.
TreeCopy::Choice namedAmong(QList<QByteArray> names, AM_Global::Device device)
{
    const Qt::CaseSensitivity sensitivity =
        isCard(device) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return [names = std::move(names), sensitivity](QByteArrayView name) {
        return std::ranges::any_of(names, [name, sensitivity](const QByteArray& file) {
            return name.compare(file, sensitivity) == 0;
        });
    };
}

/// The names of the files beside the JAR without which the suite does not work: those that its
/// registry names (the JAR, the descriptor and the icons) and its records. Nothing when the
/// registry cannot be read.
std::optional<QList<QByteArray>> neededFilesOf(int id, const QString& skipvaneId)
{
    J2ME_PLIX_Registry registry(id);
    if (registry.parseRegistry() != Status::Ok)
        return std::nullopt;
    QList<QByteArray> names;
    const auto add = [&names](const QString& byteTextPath) {
        if (!byteTextPath.isEmpty())
            names.append(bytesOf(fileNameOf(byteTextPath)));
    };
    for (const QString& path : {registry.jarPath, registry.jadPath, registry.suiteIcon})
        add(path);
    for (const J2ME_PLIX_MidletInfo& midlet : std::as_const(registry.midlets))
        add(midlet.icon);
    for (const char* record : {".ap", ".ii", ".ss"})
        add(skipvaneId + record);
    return names;
}

bool isUnused(AM_Global::Device device)
{
    return !QFile::exists(lastIdPathOf(device)) && !QFile::exists(indexPathOf(device));
}

std::optional<int> nextIdOn(AM_Global::Device device)
{
    const DeviceLayout& layout = *layoutOf(device);
    if (isUnused(device))
        return layout.firstId;
    // A move never takes the last identifier of a range.
    const int last = J2ME_PLIX_GetMaxId(device);
    if (last < 0 || last + 1 >= layout.lastId)
        return std::nullopt;
    return last + 1;
}

} // namespace

SuiteCopy::SuiteCopy(int suiteId, AM_Global::Device source, AM_Global::Device target)
    : m_suiteId(suiteId), m_source(source), m_target(target)
{}

SuiteCopy::~SuiteCopy()
{
    // What the undo finds missing on a card that was taken out is still on the card, and the
    // marker waits for it.
    if (m_undo.rollBack() && m_marked && isDevicePresent(m_target))
        removeMarker(Marker::Install);
}

bool SuiteCopy::plan()
{
    const std::optional<IndexEntry> original = findIndexEntry(indexPathOf(m_source), m_suiteId);
    const std::optional<int> id = nextIdOn(m_target);
    if (!original || !id || findIndexEntry(indexPathOf(m_target), *id))
        return false;

    constexpr SuiteArea area = SuiteArea::Downloaded;
    const QString jarPath = decodeByteText(original->skipvaneId) + ".jar";
    m_original = m_copy = *original;
    m_copy.id = *id;
    m_copy.home = suiteHomeIn(J2ME_PLIX_GetJavaHome(m_target), *id, area);
    m_copy.skipvaneId = skipvaneIdOf(*id, area, jarPath);

    // Either side may be a memory card, whose index and directories anyone can prepare.
    return m_original.skipvaneId == skipvaneIdOf(m_suiteId, area, jarPath) &&
           isOwnSuiteHome(m_suiteId, m_original.home) && isOwnSuiteHome(m_copy.id, m_copy.home) &&
           readIndexFile(indexPathOf(m_target)).has_value();
}

bool SuiteCopy::mark()
{
    m_marked = writeInstallMarker(m_copy.id);
    return m_marked;
}

bool SuiteCopy::copyFiles()
{
    if (J2ME_PLIX_RmRf(m_copy.home) != Status::Ok)
        return false;

    removeOnUndoIfNew(m_copy.home);
    onUndo([this] { return J2ME_PLIX_RmRf(m_copy.home) == Status::Ok; });
    for (const QString& dir :
         {m_copy.home, m_copy.home + kFilesDir, m_copy.home + kRecordStoreDir}) {
        if (J2ME_PLIX_EnsureDir(dir) != Status::Ok)
            return false;
    }

    std::optional<QList<QByteArray>> neededBesideJar =
        neededFilesOf(m_suiteId, m_original.skipvaneId);
    if (!neededBesideJar)
        return false;
    // The original may lie on a memory card, and anyone may put something into the suite's
    // directory and the folder beside its JAR: what is not a plain file or directory there stays
    // behind, as it does among the saved data, unless the suite needs it.
    const Origin origin = originOf(m_source, m_target);
    std::vector<TreeCopy> trees = savedDataTrees(m_original.home, m_copy.home, origin);
    trees.push_back({.from = m_original.home,
                     .to = m_copy.home,
                     .choose = isSuiteFile,
                     .origin = origin,
                     .others = Others::Skip,
                     .neverLeftBehind = namedAmong(
                         {fileNameOf(registryPathIn(m_original.home)).toUtf8()}, m_source)});
    trees.push_back({.from = m_original.home + kFilesDir,
                     .to = m_copy.home + kFilesDir,
                     .choose = isSuiteFileBesideJar,
                     .keepDirectoryOwnerAndMode = true,
                     .origin = origin,
                     .others = Others::Skip,
                     .neverLeftBehind = namedAmong(*std::move(neededBesideJar), m_source)});
    return copyTrees(trees) == Status::Ok;
}

bool SuiteCopy::adaptRegistry()
{
    return relocateRegistry(m_original.home, m_copy.home);
}

bool SuiteCopy::adaptPermissions()
{
    const QString path = permissionFilePath(J2ME_PLIX_GetJavaHome(m_target), m_copy.skipvaneId);
    return rekeyPermissionFile(path, m_original.skipvaneId, m_copy.skipvaneId) == Status::Ok;
}

bool SuiteCopy::takeId()
{
    // Only moves write the card's registry, under the transaction lock: what is staged beside it is
    // a cut-off move's, whether or not that one got as far as using the card.
    if (m_target == AM_Global::Card1)
        uqx::removeStagedCopies(cardRegistryOf(m_target));
    const QString path = lastIdPathOf(m_target);
    if (isUnused(m_target)) {
        removeOnUndoIfNew(path);
        return prepareFirstUse() && writeLastId(path, m_copy.id);
    }
    // A write that fails may still have put the new identifier in place.
    onUndo([this, path] { return writeLastId(path, m_copy.id - 1); });
    return writeLastId(path, m_copy.id);
}

bool SuiteCopy::enterInIndex()
{
    // The files must be on the medium before the line that says they are.
    ::sync();
    const QString path = indexPathOf(m_target);
    removeOnUndoIfNew(path);
    // As in takeId(), the undo comes first.
    onUndo([this, path] { return isMissing(path) || dropIndexEntry(path, m_copy.id); });
    return putIndexEntry(path, m_copy);
}

bool SuiteCopy::prepareFirstUse()
{
    if (J2ME_PLIX_EnsureDir(jamInfoDirOf(m_target)) != Status::Ok)
        return false;
    const QString cardRegistry = cardRegistryOf(m_target);
    if (m_target != AM_Global::Card1 || QFile::exists(cardRegistry))
        return true;
    removeOnUndoIfNew(cardRegistry);
    return replaceFile(cardRegistry, {}) == Replaced::Yes;
}

void SuiteCopy::onUndo(UndoLog::Step step)
{
    m_undo.add(std::move(step));
}

void SuiteCopy::removeOnUndoIfNew(const QString& path)
{
    if (!isMissing(path))
        return;
    removeOnUndoIfNew(QFileInfo(path).absolutePath());
    onUndo([path] { return removeEntry(path); });
}

void SuiteCopy::keep()
{
    m_undo = {};
    m_marked = false;
}

} // namespace plix
