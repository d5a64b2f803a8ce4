#pragma once

#include "package/export.h"

#include <QList>
#include <QMap>
#include <QString>

/// One MIDlet of a suite.
class PLIX_EXPORT J2ME_PLIX_MidletInfo {
public:
    void setValue(const QString& name, const QString& icon, const QString& className);

    QString name;      ///< shown to the user
    QString icon;      ///< path inside the JAR; may be empty
    QString className; ///< with dots between the package parts
};

/// The attributes of one descriptor (JAD) or one JAR manifest. Parse once, then read the members.
///
/// Every text except `dataNetwork` is a byte text: the file's UTF-8 bytes, one per character,
/// without white space at either end. A text is null when its attribute is absent or has nothing
/// after the colon, and empty but not null when only blanks follow the colon. Of two lines with one
/// name the later wins. A parse that fails keeps what it has stored so far.
class PLIX_EXPORT J2ME_PLIX_SuiteProperties {
public:
    J2ME_PLIX_SuiteProperties() = default;
    Q_DISABLE_COPY_MOVE(J2ME_PLIX_SuiteProperties)

    /// Parses a file, DRM-wrapped or not: as a descriptor when the path (decoded text) ends in
    /// ".jad", as a manifest when it ends in "MANIFEST.MF" in any case. Returns the parser's
    /// result, -2 when the file cannot be read, -4 for any other name, or, without parsing, 906 for
    /// a descriptor and 907 for a manifest larger than kMaxDescriptorBytes (package/limits.h).
    int parseFile(const QString& path);

    /// Returns 0, 906 for a bad line, number or MIDlet entry, or 901 when memory runs out.
    int parseJadContent(const QString& text);

    /// The same with continuation lines, and 907 for characters that a manifest may not hold.
    int parseManifestContent(const QString& text);

    /// Whether parsing stored nothing. `drmFileSize`, `drmDeliveryNotify`, `autoLaunch` and
    /// `midletUrl` do not count.
    [[nodiscard]] bool isEmpty() const;

    QString name;                   ///< MIDlet-Name
    QString version;                ///< MIDlet-Version
    QString vendor;                 ///< MIDlet-Vendor
    QString jarUrl;                 ///< MIDlet-Jar-URL; emptied in a manifest
    int jarSize = 0;                ///< MIDlet-Jar-Size; 0 in a manifest
    int drmFileSize = 0;            ///< DRM-File-Size or Oma-Drm-Package-Size; 0 in a manifest
    QString profile;                ///< MicroEdition-Profile
    QString configuration;          ///< MicroEdition-Configuration
    QString description;            ///< MIDlet-Description
    QString icon;                   ///< MIDlet-Icon
    QString infoUrl;                ///< MIDlet-Info-URL
    int dataSize = 0;               ///< MIDlet-Data-Size
    QString permissions;            ///< MIDlet-Permissions, a comma list
    QString permissionsOpt;         ///< MIDlet-Permissions-Opt, a comma list
    QString installNotify;          ///< MIDlet-Install-Notify
    QString drmDeliveryNotify;      ///< Oma-Drm-Delivery-Notify
    QString deleteNotify;           ///< MIDlet-Delete-Notify
    QString deleteConfirm;          ///< MIDlet-Delete-Confirm
    QString jarRsaSha1;             ///< MIDlet-Jar-RSA-SHA1, in Base64
    int programSpace = 0;           ///< Qon-Program-Space-Requirement; -1 when not a number
    int dataSpace = 0;              ///< Qon-Data-Space-Requirement; -1 when not a number
    int heapSize = 0;               ///< Qon-JavaVM-Heapsize: the n of "nM", else 0
    QString distributionPackage;    ///< Distribution-Package; also in `attributes`
    QString distributionDescriptor; ///< Distribution-Descriptor-Filename; also in `attributes`
    QString distributionContent;    ///< Distribution-Content-Filename; also in `attributes`
    QString otaSave;                ///< Qono-OTA-Save; also in `attributes`
    QString nextUrl;                ///< Qon-NEXT_URL
    bool autoLaunch = false;        ///< Qon-AutoLaunch is exactly "True"
    QString dataNetwork;            ///< Qon-Data-Network, as decoded text
    QString midletUrl;              ///< Qon-Midlet-URL

    // Numbered attributes are taken from 1 up to the first gap; the rest stay in `attributes`.
    int midletCount = 0;
    QList<J2ME_PLIX_MidletInfo> midlets; ///< MIDlet-<n>
    int pushCount = 0;
    QList<QString> pushes; ///< MIDlet-Push-<n>
    int certificateCount = 0;
    QList<QString> certificates; ///< MIDlet-Certificate-<n>-<m>, each as "<n>-<m>: <value>"

    QMap<QString, QString> attributes; ///< every other attribute

private:
    int processLines(const QList<QString>& lines, bool descriptor);
    int processLine(const QString& line, bool descriptor);
    int extractMultiAttributes();

    // 0 for valid characters, else -1.
    static int checkJadKeyChars(const QString& key);
    static int checkJadValueChars(const QString& value);
    static int checkManifestKeyChars(const QString& key);
    static int checkManifestValueChars(const QString& value);
};
