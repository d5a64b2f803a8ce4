#pragma once

#include "package/suite_properties.h"

#include <QList>
#include <QString>

class J2ME_PLIX_Registry;

/// The format of registry.txt. The writers replace the file in one step and on failure
/// leave it as it was.
namespace plix {

/// The registry of the suite that lives in `suiteHome`.
QString registryPathIn(const QString& suiteHome);

/// Everything that a new registry says. The four paths and the MIDlets' icons are decoded text, and
/// so is `dataNetwork`; the other texts are byte texts as the attribute model holds them.
struct RegistryRecord {
    QString jarPath = {};
    QString jadPath = {};
    QString permPath = {};
    QString suiteIcon = {};
    bool trusted = false;
    QString jarUrl = {};
    QString description = {};
    QString domain = {};
    QString signerName = {};
    int heapSize = 0;
    QString deleteNotify = {};
    QList<J2ME_PLIX_MidletInfo> midlets = {}; ///< `icon` is the extracted icon's path, or empty

    // These get a line only when they are set.
    QString infoUrl = {};
    QString dataNetwork = {}; ///< also becomes the suite's connection profile
    bool autoLaunch = false;
    QString deleteConfirm = {};
    QString midletUrl = {};
};

/// Writes a whole new registry. Line breaks in the values become blanks.
[[nodiscard]] bool writeRegistryFile(const QString& path, const RegistryRecord& record);

/// Makes the registry that was copied into `newHome` name that directory in place of `oldHome`.
/// Fails, and leaves the file as it was, when it would still name a file outside `newHome`: a
/// registry from a memory card may name any file of the phone.
[[nodiscard]] bool relocateRegistry(const QString& oldHome, const QString& newHome);

/// Replaces the settings in the registry of `suiteHome` by those of the model. True once the
/// registry holds them, also when its directory could not be flushed after.
[[nodiscard]] bool writeRegistrySettings(const QString& suiteHome, const J2ME_PLIX_Registry& model);

/// Fills the model from the file, with the results of J2ME_PLIX_Registry::parseRegistry().
int readRegistryFile(const QString& path, J2ME_PLIX_Registry& model);

/// The value of one key in the bytes of a registry; empty when it has no line.
QByteArray registryValue(const QByteArray& content, const QByteArray& key);

/// Parses the registry of `model.suiteId`. Gives -4 when the suite is not installed, that is,
/// its registry is missing or empty; else the result of parseRegistry().
int loadInstalledRegistry(J2ME_PLIX_Registry& model);

} // namespace plix
