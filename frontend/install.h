#pragma once

#include "package/export.h"
#include "platform/am/am_global.h"

#include <QList>
#include <QString>

/// Installs a suite, or updates the installed one of the same name and vendor. On failure the phone
/// is as it was. On success the crash-recovery marker is still there: the caller removes it once it
/// has registered the suite.
///
/// \param jarPath, jadPath   the sources, which are moved when they lie on the target device; the
///                           JAD path may be empty
/// \param callerInfo, midletUrl  stored with the suite
/// \param device, group      where a silent install goes; an interactive one asks when the device
///                           is -1. Both come back as they were used.
/// \param updating, suiteId, oldSuiteId, folderSize, suiteDir  set on success
/// \param name               MIDlet-Name as byte text
/// \param iconPath           the suite icon, relative to `suiteDir`
/// \param status             900 to 913, 956 (a newer version is installed), -5 (the suite is
///                           running) or 999
/// \param installNotifyUrl   where to report the status; known even when the install fails
/// \param deleteNotifyUrls   gains the queued delete notifications, which stay queued
/// \param nextUrl            the descriptor's "Qon-NEXT_URL", if the operator has switched that on
/// \param showUi             false: show nothing and take every question as accepted
PLIX_EXPORT void J2ME_PLIX_Install_New(const QString& jarPath, const QString& jadPath,
                                       const QString& callerInfo, const QString& midletUrl,
                                       AM_Global::Device& device, QString& group, bool& updating,
                                       int& suiteId, int& oldSuiteId, int& folderSize,
                                       QString& name, QString& suiteDir, QString& iconPath,
                                       int& status, QString& installNotifyUrl, int& otaTimeout,
                                       QList<QString>& deleteNotifyUrls, QString& nextUrl,
                                       bool showUi);

/// The same, always interactive and without the next URL.
PLIX_EXPORT void J2ME_PLIX_Install_New(const QString& jarPath, const QString& jadPath,
                                       const QString& callerInfo, const QString& midletUrl,
                                       AM_Global::Device& device, QString& group, bool& updating,
                                       int& suiteId, int& oldSuiteId, int& folderSize,
                                       QString& name, QString& suiteDir, QString& iconPath,
                                       int& status, QString& installNotifyUrl, int& otaTimeout,
                                       QList<QString>& deleteNotifyUrls);

/// Installs a factory suite without any question; its files stay where they are and are linked.
/// Returns 0 or a status code: -11 when the device has the suite already. When only its push
/// entries fail (910, 911) the suite is installed and the outputs are set, so that the caller can
/// remove it.
PLIX_EXPORT int J2ME_PLIX_Install_Preload(const QString& jarPath, const QString& jadPath,
                                          AM_Global::Device device, int& suiteId, int& folderSize,
                                          QString& name, QString& suiteDir, QString& iconPath);
