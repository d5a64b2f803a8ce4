#pragma once

#include "package/export.h"
#include "package/suite_properties.h"

#include <QList>
#include <QString>

/// The content of an installed suite's registry.txt. Texts, the paths among them, are byte texts
/// unless they are marked as decoded.
class PLIX_EXPORT J2ME_PLIX_Registry {
public:
    J2ME_PLIX_Registry() = default;
    explicit J2ME_PLIX_Registry(int id) : suiteId(id) {}

    /// Fills the members from the file. Gives 0, -2 when it cannot be read, or -1 when its number
    /// of MIDlets is damaged; the members up to `deleteConfirm` are filled even then.
    int parseRegistry();

    /// Each stores the setting and sets `modified` when it differs from the stored one.
    void setConnectionProfile(const QString& profile);
    void setPreferConnectionProfile(const QString& profile);
    void setProtectMode(bool on);

    /// Writes the three settings back when `modified` is set, keeping all other lines. Gives 1, or
    /// 0 with the old file intact when that fails or a card's index names a foreign directory.
    int updateRegistry();

    int suiteId = -1;
    QString jarPath;
    QString jadPath;
    QString permPath;
    QString suiteIcon;
    QString isTrusted; ///< "1" for a signed and verified suite
    QString description;
    QString domain;
    QString signerName;
    QString jarUrl;
    QString midletUrl; ///< where the descriptor came from
    QString deleteNotify;
    QString deleteConfirm; ///< decoded once, which gives the attribute model's byte text
    int heapSize = 0;
    QString infoUrl; ///< the attribute model's byte text, encoded once more
    int programSpace = 0;
    int dataSpace = 0;
    QString dataNetwork;       ///< decoded; the network profile that the descriptor asks for
    QString connectionProfile; ///< decoded; the one chosen for the suite
    bool autoLaunch = false;
    QString preferConnectionProfile; ///< decoded
    bool protectMode = false;        ///< protected from removal
    bool modified = false;
    int midletCount = 0;
    QList<J2ME_PLIX_MidletInfo> midlets; ///< `icon` is the path of the extracted icon
};

/// The value of one entry in the whole text of a registry, continuation lines included; empty when
/// there is none. `pattern` is the key between "^" and ":", as in "^Jar-Path:".
PLIX_EXPORT QString J2ME_PLIX_GetMatchingLine(const QString& text, const char* pattern);

// Single values, in the form of the member of J2ME_PLIX_Registry that holds them. Each function
// gives 0, -4 when the suite has no registry, or the failure of parseRegistry(); after a failure
// the outputs are empty.

PLIX_EXPORT int J2ME_PLIX_GetDeleteNotify(int suiteId, QString& url);
PLIX_EXPORT int J2ME_PLIX_GetAutoLaunchMode(int suiteId, bool& on);
PLIX_EXPORT int J2ME_PLIX_GetProtectMode(int suiteId, bool& on);
PLIX_EXPORT int J2ME_PLIX_GetConnectionProfileFromReg(int suiteId, QString& profile);
PLIX_EXPORT int J2ME_PLIX_GetPreferConnectionProfileFromReg(int suiteId, QString& profile);

/// `trusted` is 1 or 0; only a trusted suite has a signer.
PLIX_EXPORT int J2ME_PLIX_GetSecurityInfo(int suiteId, int& trusted, QString& signer,
                                          QString& jarUrl);

/// The network profile that the suite's descriptor asks for.
PLIX_EXPORT int J2ME_PLIX_GetJadConnectionProfileFromReg(int suiteId, QString& profile);

/// The URL of the suite's descriptor; -4 also when it is not known.
PLIX_EXPORT int J2ME_PLIX_GetMidletJadUrl(int suiteId, QString& url);

/// The question to ask before removing the suite; -4 also for an empty registry.
PLIX_EXPORT int J2ME_PLIX_GetDeleteConfirm(int suiteId, QString& text);

/// Stores the suite's preferred network profile; -2 also when the registry cannot be rewritten.
PLIX_EXPORT int J2ME_PLIX_SetPreferConnectionProfileFromReg(int suiteId, const QString& profile);
