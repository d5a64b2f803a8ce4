#pragma once

#include "package/export.h"
#include "package/suite_properties.h"

#include <QList>
#include <QString>

// Questions about installed suites. Unless said otherwise the result is 0, -4 when the suite is not
// installed, -2 when a file cannot be read, or -1 when a required value is missing.
//
// Outputs are byte texts, the paths among them too, unless they are marked as decoded.

/// What is to be done with a suite.
enum PLIX_MOVE_TYPE_T { PLIX_MOVE_TO_PHONE = 0, PLIX_MOVE_TO_CARD = 1, PLIX_MOVE_SEND = 2 };

/// What the Java runtime needs to start the suite. The JAR path is required.
PLIX_EXPORT int J2ME_PLIX_GetSimpleRegistry(int id, QString& jarPath, QString& jadPath,
                                            int& heapSize);

/// The suite's files and MIDlets. The JAR path, the permission path and a MIDlet are required.
PLIX_EXPORT int J2ME_PLIX_GetRegistry_New(int id, QString& jarPath, QString& jadPath,
                                          QString& permPath, QString& suiteIcon, int& midletCount,
                                          QList<J2ME_PLIX_MidletInfo>& midlets);

/// What the permission store and the suite windows need. `description`, `domain`, `signer` and
/// `jarPath` are decoded; `vendor` and `version` are as the attribute model holds them.
PLIX_EXPORT int J2ME_PLIX_GetJavaProperties(int id, QString& description, QString& vendor,
                                            QString& version, QString& domain, QString& signer,
                                            QString& jarPath);

/// Append the MIDlets' display names or class names and return their number; 0 on any failure.
PLIX_EXPORT int J2ME_PLIX_GetMIDlets(int id, QList<QString>& names);
PLIX_EXPORT int J2ME_PLIX_GetMIDletClass(int id, QList<QString>& classes);

/// The name that the descriptor and the manifest give the suite. Gives -1 when neither has one or
/// they disagree. The two paths are decoded text, and either may be empty.
PLIX_EXPORT int J2ME_PLIX_GetSuiteNameByFiles(const QString& jarPath, const QString& jadPath,
                                              QString& name);

/// The same for the files of an installed suite; any failure gives -1.
PLIX_EXPORT int J2ME_PLIX_GetSuiteNameBySuiteID(int id, QString& name);

/// The suite's name, its two files and their size together; any failure gives -1.
PLIX_EXPORT int J2ME_PLIX_GetInstalledSuiteInformation(int id, int& size, QString& jadPath,
                                                       QString& jarPath, QString& name);

/// The certificate authority of the suite's protection domain, as the installer recorded it; empty
/// when the record is cut short.
PLIX_EXPORT int J2ME_PLIX_GetDomainCA(int id, QString& ca);

/// 1 when the suite is installed and is no factory suite, else 0, whatever the kind.
PLIX_EXPORT int J2ME_PLIX_CheckMovable(int id, PLIX_MOVE_TYPE_T kind);

/// 2 when the suite can be sent, 1 when only the URL of its descriptor can, else a failure.
PLIX_EXPORT int J2ME_PLIX_CheckSendAvailable(int id);

/// The suite that the Java runtime is running; -1 when there is none, -2 when its note is damaged.
PLIX_EXPORT int J2ME_PLIX_GetRunningId();

/// The suites of a running or interrupted update. Without one, both and the result are -1.
PLIX_EXPORT int J2ME_PLIX_GetUpdatingIds(int& oldId, int& newId);
