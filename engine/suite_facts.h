#pragma once

#include "package/midlet_suite.h"
#include "security/permission.h"

#include <QString>
#include <QStringList>

#include <type_traits>

class J2ME_PLIX_Manager;

/// What an install and a preload alike find out about the suite they are offered. All but the first
/// function need a suite with a manifest.
namespace plix {

[[nodiscard]] bool hasManifest(const J2ME_PLIX_MidletSuite& suite);

/// The manifest's MIDlet-Name as the user sees it.
QString displayName(const J2ME_PLIX_MidletSuite& suite);

/// The descriptor's value of an attribute; the manifest's when there is none, or it is empty or 0.
template <typename Value>
const Value& effective(const J2ME_PLIX_MidletSuite& suite,
                       Value J2ME_PLIX_SuiteProperties::*attribute)
{
    const J2ME_PLIX_SuiteProperties* const descriptor = suite.getJadProps();
    if constexpr (std::is_arithmetic_v<Value>) {
        if (descriptor && descriptor->*attribute != 0)
            return descriptor->*attribute;
    } else if (descriptor && !(descriptor->*attribute).isEmpty()) {
        return descriptor->*attribute;
    }
    return suite.getJarProps()->*attribute;
}

enum class Trust {
    Earned, ///< by a signature that the phone's policy accepts
    Given,  ///< to a suite that came with the phone
};

/// Authenticates the suite, notes its domain, signer and starting levels in the manager, and gives
/// the levels that it was granted. Returns Ok, 905, 909 or 910.
[[nodiscard]] int authenticateSuite(J2ME_PLIX_Manager& manager, const J2ME_PLIX_MidletSuite& suite,
                                    Trust trust, J2ME_SEC_Permission::Levels& granted);

/// Notes the description, the JAR's URL and the heap size in the manager.
void noteRecordValues(J2ME_PLIX_Manager& manager, const J2ME_PLIX_MidletSuite& suite);

/// The icons that the suite's files are given, as its attributes name them.
struct SuiteIcons {
    QString suite;       ///< the descriptor's MIDlet-Icon, even an empty one, hides the manifest's
    QStringList midlets; ///< one per MIDlet, in order; empty for a MIDlet without one
};

SuiteIcons iconsOf(const J2ME_PLIX_MidletSuite& suite);

/// The JAR entry of an icon: its name without one leading "/".
QByteArray iconEntryOf(const QString& icon);

/// The icons that extracting writes, the suite's first and then each MIDlet's: an icon that would
/// take the files written before it beyond kMaxIconBytesPerSuite is left out, as if the JAR lacked
/// it. So many MIDlets that name one large icon cannot fill the device with its copies.
SuiteIcons iconsWithinAllowance(const QString& jarPath, const SuiteIcons& icons);

} // namespace plix
