#include "storage/suite_index.h"

#include "package/byte_text.h"
#include "package/status.h"
#include "package/suite_properties.h"
#include "storage/device_layout.h"
#include "storage/devices.h"
#include "storage/file_io.h"
#include "storage/index_file.h"

#include <algorithm>
#include <cstring>
#include <optional>

using namespace plix;

namespace {

constexpr int kNoSuite = -1;

struct Search {
    int status = Status::Ok;
    std::optional<QByteArray> line = {};
};

/// The first line of the index that matches. A missing or empty index has none, which is no error.
template <typename Predicate>
Search findLine(const QString& indexPath, Predicate matches)
{
    const auto index = readIndexFile(indexPath);
    if (!index)
        return {.status = Status::IoError};
    for (const QByteArrayView line : Lines(*index)) {
        if (matches(line))
            return {.line = line.toByteArray()};
    }
    return {};
}

// QByteArrayView::contains() sets up its search anew for every line.
bool contains(QByteArrayView line, QByteArrayView key)
{
    return key.isEmpty() || ::memmem(line.data(), static_cast<size_t>(line.size()), key.data(),
                                     static_cast<size_t>(key.size()));
}

Search findLineContaining(const QString& indexPath, const QByteArray& key)
{
    return findLine(indexPath, [&key](QByteArrayView line) { return contains(line, key); });
}

QByteArray nameKey(const QByteArray& name, const QByteArray& vendor)
{
    return kIndexSeparator + name + kIndexSeparator + vendor;
}

// Not parseInt(), which would need a QString for every line.
std::optional<int> numberIn(QByteArrayView text)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

std::optional<int> leadingNumber(QByteArrayView line)
{
    return numberIn(line.first(std::min<qsizetype>(line.size(), kIdDigits)));
}

int idFieldOf(const Search& search)
{
    return search.line ? numberIn(indexField(*search.line, IndexField::Id)).value_or(kNoSuite)
                       : kNoSuite;
}

int getItem(const QString& line, IndexField field, QString& out)
{
    out = J2ME_PLIX_GetIndexItem(line, static_cast<int>(field) + 1);
    return Status::Ok;
}

} // namespace

QString J2ME_PLIX_GetIndexItem(const QString& line, int n)
{
    return n < 1 ? QString() : line.split(kIndexSeparator).value(n - 1);
}

int J2ME_PLIX_GetIndexItem_SuiteID(QString line, QString& out)
{
    return getItem(line, IndexField::Id, out);
}

int J2ME_PLIX_GetIndexItem_SuiteName(QString line, QString& out)
{
    return getItem(line, IndexField::Name, out);
}

int J2ME_PLIX_GetIndexItem_Vendor(QString line, QString& out)
{
    return getItem(line, IndexField::Vendor, out);
}

int J2ME_PLIX_GetIndexItem_Version(QString line, QString& out)
{
    return getItem(line, IndexField::Version, out);
}

int J2ME_PLIX_GetIndexItem_InstallDir(QString line, QString& out)
{
    return getItem(line, IndexField::Home, out);
}

int J2ME_PLIX_GetIndexItem_SkipvaneSuiteID(QString line, QString& out)
{
    return getItem(line, IndexField::SkipvaneId, out);
}

int J2ME_PLIX_GetIndexById(int id, QString& indexPath)
{
    indexPath = indexPathOf(deviceOf(id));
    return indexPath.isEmpty() ? Status::NotFound : Status::Ok;
}

QString J2ME_PLIX_GetSuiteHome(int id)
{
    const AM_Global::Device device = deviceOf(id);
    if (device == AM_Global::NoDevice)
        return {};

    const Search search = findLine(indexPathOf(device),
                                   [id](QByteArrayView line) { return leadingNumber(line) == id; });
    if (search.line) {
        // A card's index may name any path, and the runtime would take it for the suite's.
        if (const QByteArrayView home = indexField(*search.line, IndexField::Home); !home.isEmpty())
            return isOwnHomePath(id, pathFromBytes(home)) ? pathFromBytes(home) : QString();
    }
    return suiteHomeIn(J2ME_PLIX_GetJavaHome(device), id, SuiteArea::Downloaded);
}

int J2ME_PLIX_GetSkipvaneSuiteId(int id, QString& javaHome, QString& skipvaneId)
{
    IndexEntry entry;
    const int status = lookUpSuite(id, entry);
    javaHome = J2ME_PLIX_GetJavaHome(deviceOf(id));
    // A card's index may name the files of another suite, or climb out of its own.
    if (!entry.skipvaneId.isEmpty() && !isOwnSkipvaneId(id, entry.skipvaneId)) {
        skipvaneId.clear();
        return Status::NotFound;
    }
    skipvaneId = entry.skipvaneId;
    return status;
}

int J2ME_PLIX_GetSuiteNameFromIndexByJavaID(int id, QString& name)
{
    IndexEntry entry;
    const int status = lookUpSuite(id, entry);
    if (!entry.name.isEmpty())
        name = entry.name;
    return status;
}

int J2ME_PLIX_CheckExist_Index(QString indexPath, QString key, bool& exists, int& id,
                               QString& version)
{
    const Search search = findLineContaining(indexPath, bytesOf(key));
    exists = search.line.has_value();
    id = idFieldOf(search);
    version = exists ? byteText(indexField(*search.line, IndexField::Version)) : QString();
    return search.status;
}

int J2ME_PLIX_CheckExist(QString name, QString vendor, bool& exists, int& id, QString& version,
                         AM_Global::Device& device)
{
    const QString key = byteText(nameKey(name.toUtf8(), vendor.toUtf8()));
    for (const DeviceLayout& layout : kDevices) {
        device = layout.device;
        const int status =
            J2ME_PLIX_CheckExist_Index(indexPathOf(device), key, exists, id, version);
        if ((status != Status::Ok && !isCard(device)) || exists)
            return status;
    }
    return Status::Ok;
}

int J2ME_PLIX_CheckExist(J2ME_PLIX_SuiteProperties& props, bool& exists, int& id, QString& version,
                         AM_Global::Device& device)
{
    return J2ME_PLIX_CheckExist(props.name, props.vendor, exists, id, version, device);
}

int J2ME_PLIX_GetSuiteID(QString name, QString vendor, int& id)
{
    for (const DeviceLayout& layout : kDevices) {
        const int status = J2ME_PLIX_GetSuiteID_Index(indexPathOf(layout.device), name, vendor, id);
        if ((status != Status::Ok && !isCard(layout.device)) || id != kNoSuite)
            return status;
    }
    return Status::Ok;
}

int J2ME_PLIX_GetSuiteID_Index(QString indexPath, QString name, QString vendor, int& id)
{
    const QByteArray factoryArea = bytesOf(areaName(SuiteArea::Factory));
    const QByteArray bareName = bytesOf(name);
    const QByteArray key = nameKey(bareName, bytesOf(vendor));
    const Search search = findLine(indexPath, [&](QByteArrayView line) {
        return contains(line, bareName) && (contains(line, factoryArea) || contains(line, key));
    });
    id = idFieldOf(search);
    return search.status;
}

int J2ME_PLIX_GetRmsByNameVendorDevice(QString name, QString vendor, AM_Global::Device device,
                                       QString& rmsDir)
{
    rmsDir.clear();
    if (!layoutOf(device))
        return Status::Failed;

    const Search search = findLineContaining(
        indexPathOf(device), nameKey(stripped(name).toUtf8(), stripped(vendor).toUtf8()));
    if (!search.line)
        return search.status;
    const int id = leadingNumber(*search.line).value_or(kNoSuite);
    if (deviceOf(id) == AM_Global::NoDevice)
        return Status::Failed;
    const QString home = J2ME_PLIX_GetSuiteHome(id);
    if (home.isEmpty()) // the line names another directory, and is as damaged as a bad number
        return Status::Failed;
    rmsDir = home + kRecordStoreDir;
    return Status::Ok;
}

int J2ME_PLIX_GetSuiteIDBySkipvaneID(const QString& skipvaneId)
{
    const QByteArray key = kIndexSeparator + bytesOf(skipvaneId);
    for (const AM_Global::Device device : {AM_Global::Phone, AM_Global::Card1}) {
        const Search search = findLineContaining(indexPathOf(device), key);
        if (const int id = search.line ? leadingNumber(*search.line).value_or(0) : 0; id > 0)
            return id;
    }
    return 0;
}

int J2ME_PLIX_GetMaxId(AM_Global::Device device)
{
    const int id = readIdFile(lastIdPathOf(device));
    return id < 0 || deviceOf(id) == device ? id : Status::IoError;
}
