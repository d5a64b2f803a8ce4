/*
 * Gathers what the manifest, the descriptor and the signature say about a suite, and notes it in
 * the manager or hands it back. hasManifest() is the test to make first, since the other functions
 * that take a suite rely on its manifest. Icon names come from iconsOf(), and
 * iconsWithinAllowance() then blanks those whose extracted files would take too much room.
 */
#include "engine/suite_facts.h"

#include "engine/manager.h"
#include "package/byte_text.h"
#include "package/jar_contents.h"
#include "package/limits.h"
#include "package/status.h"
#include "security/suite.h"

#include <optional>

namespace plix {

namespace {

// A verifier result that has no case of its own counts as a failed authentication, so an
// unfamiliar one refuses the suite instead of letting it in.
int installStatusOf(int verifierResult)
{
    switch (verifierResult) {
    case J2ME_SEC_Suite::Ok:
        return Status::Ok;
    case J2ME_SEC_Suite::AttributeMismatch:
        return Status::AttributeMismatch;
    case J2ME_SEC_Suite::PermissionDenied:
        return Status::AuthorizationFailure;
    default:
        return Status::AuthenticationFailure;
    }
}

// The getter fills a buffer of kNameSize bytes. It starts out zeroed, so a getter that writes
// nothing gives an empty name.
QString nameFrom(J2ME_SEC_Suite& verifier, auto getter)
{
    char name[J2ME_SEC_Suite::kNameSize] = {};
    (verifier.*getter)(name);
    return byteText(QByteArray(name));
}

} // namespace

bool hasManifest(const J2ME_PLIX_MidletSuite& suite)
{
    return suite.getJarProps() && !suite.getJarProps()->isEmpty();
}

QString displayName(const J2ME_PLIX_MidletSuite& suite)
{
    return decodeByteText(suite.getJarProps()->name);
}

int authenticateSuite(J2ME_PLIX_Manager& manager, const J2ME_PLIX_MidletSuite& suite, Trust trust,
                      J2ME_SEC_Permission::Levels& granted)
{
    const QByteArray jarPath = fileSystemBytes(manager.jarPath);
    J2ME_SEC_Suite verifier(suite.getJadProps(), suite.getJarProps(), jarPath);
    // The manager and `granted` are written only after this check, so a refused suite leaves both
    // as they were.
    if (const int status = installStatusOf(verifier.verify(trust == Trust::Given));
        status != Status::Ok)
        return status;

    manager.trusted = verifier.isTrusted();
    manager.domainName = nameFrom(verifier, &J2ME_SEC_Suite::getDomainName);
    manager.domainCA = nameFrom(verifier, &J2ME_SEC_Suite::getDomainCA);
    manager.signerName = nameFrom(verifier, &J2ME_SEC_Suite::getSignerName);
    verifier.getDefault(manager.permissions.data());
    // Reads a level that getDefault() has just filled in, so it must stay below that call.
    manager.pushDefault = manager.permissions[J2ME_SEC_Permission::kPushRegistry];
    verifier.getPerm(granted.data());
    return Status::Ok;
}

void noteRecordValues(J2ME_PLIX_Manager& manager, const J2ME_PLIX_MidletSuite& suite)
{
    const J2ME_PLIX_SuiteProperties* const descriptor = suite.getJadProps();
    // Only the description falls back on the manifest. The URL and the heap size are the
    // descriptor's alone, and become "" and 0 without one.
    manager.description = effective(suite, &J2ME_PLIX_SuiteProperties::description);
    manager.jarUrl = descriptor ? descriptor->jarUrl : "";
    manager.heapSize = descriptor ? descriptor->heapSize : 0;
}

SuiteIcons iconsOf(const J2ME_PLIX_MidletSuite& suite)
{
    const J2ME_PLIX_SuiteProperties* const descriptor = suite.getJadProps();
    // effective() would not do here, as it takes an empty value for a missing one.
    SuiteIcons icons = {
        .suite =
            descriptor && !descriptor->icon.isNull() ? descriptor->icon : suite.getJarProps()->icon,
        .midlets = {},
    };
    for (const J2ME_PLIX_MidletInfo& midlet : effective(suite, &J2ME_PLIX_SuiteProperties::midlets))
        icons.midlets.append(midlet.icon);
    return icons;
}

// "/img/a.png" gives "img/a.png", while "//a.png" keeps its second slash.
QByteArray iconEntryOf(const QString& icon)
{
    return bytesOf(icon.startsWith('/') ? icon.sliced(1) : icon);
}

namespace {

/// The bytes that each icon's file takes, the suite's first; nothing for one beyond the allowance.
QList<std::optional<qint64>> allowedIconSizes(const QString& jarPath, const SuiteIcons& icons)
{
    QByteArrayList entries;
    for (const QString& icon : QStringList(icons.suite) + icons.midlets)
        entries.append(iconEntryOf(icon));
    QList<std::optional<qint64>> allowed;
    qint64 left = kMaxIconBytesPerSuite;
    for (const qint64 size : extractedIconSizes(jarPath, entries)) {
        // A refused icon uses up nothing, so a smaller one after it may still fit. With 100 bytes
        // allowed and sizes of 60, 50 and 30, the first leaves 40, the second is refused and the
        // third leaves 10.
        if (size > left) {
            allowed.append(std::nullopt);
            continue;
        }
        allowed.append(size);
        left -= size;
    }
    return allowed;
}

} // namespace

SuiteIcons iconsWithinAllowance(const QString& jarPath, const SuiteIcons& icons)
{
    const QList<std::optional<qint64>> allowed = allowedIconSizes(jarPath, icons);
    SuiteIcons written = icons;
    // value() gives nothing beyond the end of the list, so an icon without a size is dropped too.
    // The suite's icon has index 0, which puts MIDlet n at n + 1.
    if (!allowed.value(0))
        written.suite.clear();
    for (qsizetype n = 0; n < written.midlets.size(); ++n) {
        if (!allowed.value(n + 1))
            written.midlets[n].clear();
    }
    return written;
}

} // namespace plix
