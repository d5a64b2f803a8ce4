#include "storage/suite_queries.h"

#include "package/byte_text.h"
#include "package/jar_contents.h"
#include "package/status.h"
#include "platform/base/phone_path.h"
#include "storage/device_layout.h"
#include "storage/file_io.h"
#include "storage/index_file.h"
#include "storage/info_record.h"
#include "storage/markers.h"
#include "storage/registry.h"
#include "storage/registry_file.h"
#include "storage/saturate.h"
#include "storage/suite_index.h"

#include <optional>

#include <sys/stat.h>

using namespace plix;

namespace {

constexpr int kCanSendUrl = 1;
constexpr int kCanSendSuite = 2;

/// A suite's registry and the result of loading it. After a failure the model is empty.
struct Loaded {
    int status;
    J2ME_PLIX_Registry model = {};
};

Loaded load(int id)
{
    J2ME_PLIX_Registry model(id);
    const int status = loadInstalledRegistry(model);
    return status == Status::Ok ? Loaded{status, model} : Loaded{status};
}

/// The same, insisting on all that makes up a suite.
Loaded loadComplete(int id)
{
    Loaded suite = load(id);
    const J2ME_PLIX_Registry& model = suite.model;
    if (suite.status == Status::Ok &&
        (model.jarPath.isEmpty() || model.permPath.isEmpty() || model.midletCount < 1))
        return {Status::Failed};
    return suite;
}

/// Whether the suite has its line in its device's index. A suite on a card whose index cannot be
/// read is not installed as far as moving and sending go, which would refuse it.
bool isListed(int id)
{
    return findIndexEntry(indexPathOf(deviceOf(id)), id).has_value();
}

int appendMidletTexts(int id, QString J2ME_PLIX_MidletInfo::*member, QList<QString>& texts)
{
    const QList<J2ME_PLIX_MidletInfo> midlets = loadComplete(id).model.midlets;
    for (const J2ME_PLIX_MidletInfo& midlet : midlets)
        texts.append(midlet.*member);
    return static_cast<int>(midlets.size());
}

// A card's registry may name a FIFO, on which either of these readers would wait for ever.
QString nameInDescriptor(const QString& jadPath)
{
    J2ME_PLIX_SuiteProperties descriptor;
    const bool parsed = isRegularFile(jadPath) && descriptor.parseFile(jadPath) == Status::Ok;
    return parsed ? descriptor.name : QString();
}

QString nameInManifest(const QString& jarPath)
{
    J2ME_PLIX_SuiteProperties manifest;
    if (const auto text = isRegularFile(jarPath) ? manifestTextOf(jarPath) : std::nullopt)
        manifest.parseManifestContent(*text);
    return manifest.name;
}

qint64 sizeOfFile(const QString& byteTextPath)
{
    const auto status = statusOf(decodeByteText(byteTextPath));
    return status ? saturated<int>(status->st_size) : 0;
}

} // namespace

int J2ME_PLIX_GetSimpleRegistry(int id, QString& jarPath, QString& jadPath, int& heapSize)
{
    const auto [status, model] = load(id);
    jarPath = model.jarPath;
    jadPath = model.jadPath;
    heapSize = jarPath.isEmpty() ? 0 : model.heapSize;
    return status == Status::Ok && jarPath.isEmpty() ? Status::Failed : status;
}

int J2ME_PLIX_GetRegistry_New(int id, QString& jarPath, QString& jadPath, QString& permPath,
                              QString& suiteIcon, int& midletCount,
                              QList<J2ME_PLIX_MidletInfo>& midlets)
{
    const auto [status, model] = loadComplete(id);
    jarPath = model.jarPath;
    jadPath = model.jadPath;
    permPath = model.permPath;
    suiteIcon = model.suiteIcon;
    midletCount = model.midletCount;
    midlets = model.midlets;
    return status;
}

int J2ME_PLIX_GetJavaProperties(int id, QString& description, QString& vendor, QString& version,
                                QString& domain, QString& signer, QString& jarPath)
{
    IndexEntry entry;
    const int indexStatus = lookUpSuite(id, entry);
    vendor = entry.vendor;
    version = entry.version;

    const auto [status, model] = indexStatus == Status::Ok ? load(id) : Loaded{indexStatus};
    description = decodeByteText(model.description);
    domain = decodeByteText(model.domain);
    signer = decodeByteText(model.signerName);
    jarPath = decodeByteText(model.jarPath);
    return status;
}

int J2ME_PLIX_GetMIDlets(int id, QList<QString>& names)
{
    return appendMidletTexts(id, &J2ME_PLIX_MidletInfo::name, names);
}

int J2ME_PLIX_GetMIDletClass(int id, QList<QString>& classes)
{
    return appendMidletTexts(id, &J2ME_PLIX_MidletInfo::className, classes);
}

int J2ME_PLIX_GetSuiteNameByFiles(const QString& jarPath, const QString& jadPath, QString& name)
{
    const QString inDescriptor = nameInDescriptor(jadPath);
    const QString inManifest = nameInManifest(jarPath);
    if (inDescriptor.isEmpty() || inManifest.isEmpty())
        name = inDescriptor + inManifest;
    else
        name = inDescriptor == inManifest ? inDescriptor : QString();
    return name.isEmpty() ? Status::Failed : Status::Ok;
}

int J2ME_PLIX_GetSuiteNameBySuiteID(int id, QString& name)
{
    const J2ME_PLIX_Registry model = loadComplete(id).model;
    return J2ME_PLIX_GetSuiteNameByFiles(decodeByteText(model.jarPath),
                                         decodeByteText(model.jadPath), name);
}

int J2ME_PLIX_GetInstalledSuiteInformation(int id, int& size, QString& jadPath, QString& jarPath,
                                           QString& name)
{
    name.clear();
    J2ME_PLIX_GetSuiteNameFromIndexByJavaID(id, name);

    const auto [status, model] = name.isEmpty() ? Loaded{Status::Failed} : loadComplete(id);
    jadPath = model.jadPath;
    jarPath = model.jarPath;
    size = saturated<int>(sizeOfFile(jarPath) + sizeOfFile(jadPath));
    return status == Status::Ok ? Status::Ok : Status::Failed;
}

int J2ME_PLIX_GetDomainCA(int id, QString& ca)
{
    ca.clear();
    QString javaHome;
    QString skipvaneId;
    if (const int status = J2ME_PLIX_GetSkipvaneSuiteId(id, javaHome, skipvaneId);
        status != Status::Ok)
        return status;
    // A card's index may name any path; the record must lie below the device, reached without a
    // link or a "..".
    const auto installInfo =
        readFile(javaHome + '/' + decodeByteText(skipvaneId) + ".ii", Links::Refuse);
    if (!installInfo)
        return Status::IoError;

    QByteArrayView records = *installInfo;
    takeInfoString(records); // the descriptor's URL
    takeInfoString(records); // the caller's information
    ca = takeInfoString(records);
    return Status::Ok;
}

int J2ME_PLIX_CheckMovable(int id, PLIX_MOVE_TYPE_T)
{
    if (!isListed(id))
        return 0;
    const QString jarPath = load(id).model.jarPath;
    return jarPath.isEmpty() || jarPath.contains('/' + areaName(SuiteArea::Factory) + '/') ? 0 : 1;
}

int J2ME_PLIX_CheckSendAvailable(int id)
{
    if (!isListed(id))
        return Status::NotFound;
    if (J2ME_PLIX_CheckMovable(id, PLIX_MOVE_SEND))
        return kCanSendSuite;
    QString url;
    const int status = J2ME_PLIX_GetMidletJadUrl(id, url);
    return status == Status::Ok ? kCanSendUrl : status;
}

int J2ME_PLIX_GetRunningId()
{
    return readIdFile(uqx::phonePath("/tmp/.javarunningid"));
}

int J2ME_PLIX_GetUpdatingIds(int& oldId, int& newId)
{
    const std::optional<UpdateIds> ids = readUpdateMarker();
    oldId = ids ? ids->oldId : -1;
    newId = ids ? ids->newId : -1;
    return ids ? Status::Ok : Status::Failed;
}
