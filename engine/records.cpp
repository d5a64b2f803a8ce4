// The writers of everything that records an installed suite.

#include "engine/manager.h"
#include "engine/steps.h"
#include "engine/suite_facts.h"
#include "engine/suite_layout.h"
#include "package/status.h"
#include "security/permission_file.h"
#include "storage/file_io.h"
#include "storage/index_file.h"
#include "storage/info_record.h"
#include "storage/registry_file.h"
#include "storage/suite_index.h"

#include <utility>

using namespace plix;

namespace {

using Properties = J2ME_PLIX_SuiteProperties;

bool writeIndexLine(const J2ME_PLIX_Manager& manager, const Properties& manifest, SuiteArea area)
{
    const bool isFactory = area == SuiteArea::Factory;
    const bool keepsId = manager.updating && manager.targetDevice == manager.existingDevice;
    const IndexEntry entry = {.id = manager.suiteId,
                              .name = manifest.name,
                              .vendor = isFactory ? kFactoryBlank : manifest.vendor,
                              .version = isFactory ? kFactoryBlank : manifest.version,
                              .home = manager.suiteDir,
                              .skipvaneId = manager.skipvaneSuiteId};
    return (keepsId || writeLastId(manager.maxSuiteIdPath, manager.suiteId)) &&
           putIndexEntry(manager.indexPath, entry);
}

/// Only when the new version is complete, and safely so, may the old one be given up.
bool supersedeOldVersion(const J2ME_PLIX_Manager& manager)
{
    return flushFileSystem(manager.suiteDir) &&
           (manager.targetDevice == manager.existingDevice ||
            dropIndexEntry(indexPathOf(manager.existingDevice), manager.existingSuiteId));
}

/// The suite's MIDlets with the paths of their extracted icons.
QList<J2ME_PLIX_MidletInfo> installedMidlets(const J2ME_PLIX_Manager& manager,
                                             const J2ME_PLIX_MidletSuite& suite)
{
    QList<J2ME_PLIX_MidletInfo> midlets = effective(suite, &Properties::midlets);
    for (qsizetype n = 0; J2ME_PLIX_MidletInfo & midlet : midlets)
        midlet.icon = midletIconFile(manager, ++n, midlet.icon);
    return midlets;
}

RegistryRecord registryOf(const J2ME_PLIX_Manager& manager, const J2ME_PLIX_MidletSuite& suite,
                          SuiteArea area)
{
    const Properties noDescriptor;
    const Properties& descriptor = suite.getJadProps() ? *suite.getJadProps() : noDescriptor;
    RegistryRecord record = {.jarPath = manager.installedJarPath,
                             .jadPath = manager.installedJadPath,
                             .permPath = manager.permFilePath,
                             .suiteIcon = manager.suiteIconPath,
                             .trusted = manager.trusted != 0,
                             .jarUrl = manager.jarUrl,
                             .description = manager.description,
                             .domain = manager.domainName,
                             .signerName = manager.signerName,
                             .heapSize = manager.heapSize,
                             .deleteNotify = effective(suite, &Properties::deleteNotify),
                             .midlets = installedMidlets(manager, suite),
                             .infoUrl = descriptor.infoUrl,
                             .dataNetwork = descriptor.dataNetwork,
                             .autoLaunch = descriptor.autoLaunch};
    if (record.suiteIcon.isEmpty() && !record.midlets.isEmpty())
        record.suiteIcon = record.midlets.first().icon;
    if (area == SuiteArea::Downloaded) {
        record.deleteConfirm = descriptor.deleteConfirm;
        record.midletUrl = manager.midletUrl.isEmpty() ? descriptor.midletUrl : manager.midletUrl;
    }
    return record;
}

int writeAllRecords(J2ME_PLIX_Manager& manager, J2ME_PLIX_MidletSuite& suite, SuiteArea area)
{
    const RegistryRecord registry = registryOf(manager, suite, area);
    manager.suiteIconPath = registry.suiteIcon;
    return inOrder({
        [&] { return ioStatus(writeIndexLine(manager, *suite.getJarProps(), area)); },
        [&] { return ioStatus(writeRegistryFile(manager.registryPath, registry)); },
        [&] { return manager.writeApFile(suite); },
        [&] { return manager.writeIiFile(); },
        [&] { return manager.writeSsFile(); },
    });
}

/// What the Java runtime learns of a descriptor or manifest. A manifest's JAR URL and size are
/// always empty.
QList<std::pair<QString, QString>> attributesOf(const Properties& source)
{
    const auto positive = [](int number) { return number > 0 ? QString::number(number) : ""; };
    QList<std::pair<QString, QString>> attributes = {
        {"MIDlet-Name", source.name},
        {"MIDlet-Version", source.version},
        {"MIDlet-Vendor", source.vendor},
        {"MIDlet-Jar-URL", source.jarUrl},
        {"MIDlet-Jar-Size", positive(source.jarSize)},
        {"MicroEdition-Profile", source.profile},
        {"MicroEdition-Configuration", source.configuration},
        {"MIDlet-Description", source.description},
        {"MIDlet-Icon", source.icon},
        {"MIDlet-Info-URL", source.infoUrl},
        {"MIDlet-Data-Size", positive(source.dataSize)},
        {"MIDlet-Permissions", source.permissions},
        {"MIDlet-Permissions-Opt", source.permissionsOpt},
        {"MIDlet-Install-Notify", source.installNotify},
        {"MIDlet-Delete-Notify", source.deleteNotify},
        {"MIDlet-Delete-Confirm", source.deleteConfirm},
        {"MIDlet-Jar-RSA-SHA1", source.jarRsaSha1},
    };
    for (int n = 0; const auto& [name, icon, className] : source.midlets)
        attributes.append({QString("MIDlet-%1").arg(++n), name + ", " + icon + ", " + className});
    for (int n = 0; const QString& push : source.pushes)
        attributes.append({QString("MIDlet-Push-%1").arg(++n), push});
    for (const auto& [key, value] : source.attributes.asKeyValueRange())
        attributes.append({key, value});
    return attributes;
}

} // namespace

int J2ME_PLIX_Manager::writeRegistry(J2ME_PLIX_MidletSuite& suite)
{
    return inOrder({
        [&] { return writeAllRecords(*this, suite, SuiteArea::Downloaded); },
        [&] { return ioStatus(!updating || supersedeOldVersion(*this)); },
    });
}

int J2ME_PLIX_Manager::writePreloadRegistry(J2ME_PLIX_MidletSuite& suite)
{
    return writeAllRecords(*this, suite, SuiteArea::Factory);
}

void J2ME_PLIX_Manager::insertAttrToMap(const QString& key, const QString& value,
                                        QMap<QString, QString>& map)
{
    if (!value.isEmpty())
        map.insert(key, value);
}

int J2ME_PLIX_Manager::writeApFile(J2ME_PLIX_MidletSuite& suite)
{
    QByteArray records;
    for (const auto& [source, group] : {std::pair(suite.getJadProps(), &jadAttributes),
                                        std::pair(suite.getJarProps(), &jarAttributes)}) {
        if (!source)
            continue;
        for (const auto& [key, value] : attributesOf(*source))
            insertAttrToMap(key, value, *group);
        for (const auto& [key, value] : group->asKeyValueRange())
            records += infoRecord(key) + infoRecord(value);
    }
    if (records.isEmpty())
        return Status::Failed;

    const auto stringCount = static_cast<qint32>(2 * (jadAttributes.size() + jarAttributes.size()));
    return ioStatus(replaceFile(apPath, infoCount(stringCount) + records) == uqx::Replaced::Yes);
}

int J2ME_PLIX_Manager::writeIiFile()
{
    const QByteArray record = infoRecord(midletUrl) + infoRecord(callerInfo) +
                              infoRecord(domainCA) + infoRecord(domainName) +
                              (trusted != 0 ? '\1' : '\0');
    return ioStatus(replaceFile(iiPath, record) == uqx::Replaced::Yes);
}

int J2ME_PLIX_Manager::writeSsFile()
{
    QString home;
    QString listedId;
    if (J2ME_PLIX_GetSkipvaneSuiteId(suiteId, home, listedId) != Status::Ok)
        return Status::IoError;
    return writePermissionFile(ssPath, listedId, static_cast<char>(pushDefault), permissions,
                               ssReserved);
}
