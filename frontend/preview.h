#pragma once

#include "package/export.h"

#include <QString>

// The previews show the user what a descriptor offers and ask whether to go on. They install
// nothing. Their dialogs are modal, and they show their own error messages.

/// Previews a descriptor that lies on the phone or on a memory card: asks "Install Application",
/// asks again when the suite is installed already, and checks that some device has room.
///
/// Install only when the result is 0 and `accepted` is true. With 0 and false the user declined, or
/// MIDlet-Jar-URL names no JAR. Otherwise the result is 901 (no room), 902 (update declined), 906
/// or the parser's code (bad descriptor), 999 (the installed version is newer), or the code of a
/// failed index lookup, which alone comes without a message.
///
/// `jarName` is the file name in MIDlet-Jar-URL as decoded text, set once the user has accepted.
/// `size` is the download size: that of the DRM package if one is declared, else that of the JAR.
PLIX_EXPORT int J2ME_PLIX_ViewJad(const QString& jadPath, QString& jarName, int& size,
                                  bool& accepted);

/// Previews a descriptor that has just been downloaded. 900 tells the downloader to fetch the JAR;
/// otherwise the result is 901 (no room), 902 (declined), 906 (bad descriptor) or 999.
///
/// When the check-for-update marker exists, the call consumes it, skips the "Download Files"
/// question and lets only a newer version of an installed suite through.
///
/// The URLs are byte texts, exactly as the descriptor has them. The two notification URLs are set
/// as soon as the descriptor parses, so that a refusal can be reported to the server too. The
/// second argument is not used.
PLIX_EXPORT int J2ME_PLIX_ViewJad_OTA(const QString& jadPath, const QString&, QString& jarUrl,
                                      int& size, bool& accepted, QString& installNotifyUrl,
                                      QString& deliveryNotifyUrl, int& otaTimeout);

/// The same for a caller that sends no delivery reports.
PLIX_EXPORT int J2ME_PLIX_ViewJad_OTA(const QString& jadPath, const QString&, QString& jarUrl,
                                      int& size, bool& accepted, QString& installNotifyUrl,
                                      int& otaTimeout);
