#pragma once

#include "package/export.h"
#include "platform/am/am_global.h"

#include <QString>

class J2ME_PLIX_SuiteProperties;

// Lookups in the devices' suite indexes. An index has one line for each installed suite:
//
//     identifier||name||vendor||version||suite home||Skipvane identifier
//
// Nothing is cached. Unless said otherwise the result is 0, -4 for an invalid identifier or -2 for
// an index that cannot be read; a missing or empty index is a device without suites.
//
// Paths are decoded text. Lines, fields, keys, versions and Skipvane identifiers are byte texts.
// The index holds a name or vendor as the UTF-8 encoding of the attribute model's byte text.
// Searches by name are substring searches: "Acme" also finds the vendor "Acme Ltd".

/// Field `n` of a line, counted from 1; the empty text when there is none.
PLIX_EXPORT QString J2ME_PLIX_GetIndexItem(const QString& line, int n);

/// The six fields by name, as they stand in the line. Each gives 0.
PLIX_EXPORT int J2ME_PLIX_GetIndexItem_SuiteID(QString line, QString& out);
PLIX_EXPORT int J2ME_PLIX_GetIndexItem_SuiteName(QString line, QString& out);
PLIX_EXPORT int J2ME_PLIX_GetIndexItem_Vendor(QString line, QString& out);
PLIX_EXPORT int J2ME_PLIX_GetIndexItem_Version(QString line, QString& out);
PLIX_EXPORT int J2ME_PLIX_GetIndexItem_InstallDir(QString line, QString& out);
PLIX_EXPORT int J2ME_PLIX_GetIndexItem_SkipvaneSuiteID(QString line, QString& out);

/// The path of the index of the identifier's device.
PLIX_EXPORT int J2ME_PLIX_GetIndexById(int id, QString& indexPath);

/// The suite's directory as the index names it, else where a downloaded suite of that identifier
/// would lie. The empty text for an invalid identifier, and for a line that names a directory
/// other than the identifier's own.
PLIX_EXPORT QString J2ME_PLIX_GetSuiteHome(int id);

/// The suite's Java home, and its Skipvane identifier: the path of its JAR below that home, without
/// the extension. The latter stays empty for a suite without a line, and for one whose line names
/// a file outside the suite's own "Files" (-4). A missing index gives -2.
PLIX_EXPORT int J2ME_PLIX_GetSkipvaneSuiteId(int id, QString& javaHome, QString& skipvaneId);

/// The suite's name as the attribute model holds it; `name` is left alone when there is none.
/// A missing index gives -2.
PLIX_EXPORT int J2ME_PLIX_GetSuiteNameFromIndexByJavaID(int id, QString& name);

/// Looks for the first line that contains `key`. Without one, `id` is -1 and `version` empty.
PLIX_EXPORT int J2ME_PLIX_CheckExist_Index(QString indexPath, QString key, bool& exists, int& id,
                                           QString& version);

/// Looks on every device for a name and vendor, given as the attribute model holds them. `device`
/// means something only when the suite exists.
PLIX_EXPORT int J2ME_PLIX_CheckExist(QString name, QString vendor, bool& exists, int& id,
                                     QString& version, AM_Global::Device& device);
PLIX_EXPORT int J2ME_PLIX_CheckExist(J2ME_PLIX_SuiteProperties& props, bool& exists, int& id,
                                     QString& version, AM_Global::Device& device);

/// Looks on every device, or in one index, for a name and vendor given as the index holds them.
/// A factory suite is found by the name alone. `id` is -1 when there is no such suite.
PLIX_EXPORT int J2ME_PLIX_GetSuiteID(QString name, QString vendor, int& id);
PLIX_EXPORT int J2ME_PLIX_GetSuiteID_Index(QString indexPath, QString name, QString vendor,
                                           int& id);

/// The record-store directory of the device's suite with that name and vendor (as the attribute
/// model holds them); empty when there is none. Gives -1 for an unknown device or a damaged line.
PLIX_EXPORT int J2ME_PLIX_GetRmsByNameVendorDevice(QString name, QString vendor,
                                                   AM_Global::Device device, QString& rmsDir);

/// The identifier of the suite with that Skipvane identifier on the phone or on memory card 1,
/// else 0.
extern "C" PLIX_EXPORT int J2ME_PLIX_GetSuiteIDBySkipvaneID(const QString& skipvaneId);

/// The highest identifier ever allocated on the device; -1 when there is none yet, -2 when its
/// file is unreadable or holds no identifier of this device.
PLIX_EXPORT int J2ME_PLIX_GetMaxId(AM_Global::Device device);
