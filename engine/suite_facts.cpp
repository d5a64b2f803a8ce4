#include "engine/suite_facts.h"

#include "engine/manager.h"
#include "package/byte_text.h"
#include "package/jar_contents.h"
#include "package/status.h"
#include "security/suite.h"

namespace plix {

namespace {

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
    if (const int status = installStatusOf(verifier.verify(trust == Trust::Given));
        status != Status::Ok)
        return status;

    manager.trusted = verifier.isTrusted();
    manager.domainName = nameFrom(verifier, &J2ME_SEC_Suite::getDomainName);
    manager.domainCA = nameFrom(verifier, &J2ME_SEC_Suite::getDomainCA);
    manager.signerName = nameFrom(verifier, &J2ME_SEC_Suite::getSignerName);
    verifier.getDefault(manager.permissions.data());
    manager.pushDefault = manager.permissions[J2ME_SEC_Permission::kPushRegistry];
    verifier.getPerm(granted.data());
    return Status::Ok;
}

void noteRecordValues(J2ME_PLIX_Manager& manager, const J2ME_PLIX_MidletSuite& suite)
{
    const J2ME_PLIX_SuiteProperties* const descriptor = suite.getJadProps();
    manager.description = effective(suite, &J2ME_PLIX_SuiteProperties::description);
    manager.jarUrl = descriptor ? descriptor->jarUrl : "";
    manager.heapSize = descriptor ? descriptor->heapSize : 0;
}

SuiteIcons iconsOf(const J2ME_PLIX_MidletSuite& suite)
{
    const J2ME_PLIX_SuiteProperties* const descriptor = suite.getJadProps();
    SuiteIcons icons = {
        .suite =
            descriptor && !descriptor->icon.isNull() ? descriptor->icon : suite.getJarProps()->icon,
        .midlets = {},
    };
    for (const J2ME_PLIX_MidletInfo& midlet : effective(suite, &J2ME_PLIX_SuiteProperties::midlets))
        icons.midlets.append(midlet.icon);
    return icons;
}

QByteArray iconEntryOf(const QString& icon)
{
    return bytesOf(icon.startsWith('/') ? icon.sliced(1) : icon);
}

qint64 iconBytesOf(const QString& jarPath, const SuiteIcons& icons)
{
    QByteArrayList entries;
    for (const QString& icon : icons.midlets + QStringList(icons.suite)) {
        if (!icon.isEmpty())
            entries.append(iconEntryOf(icon));
    }
    return extractedIconBytes(jarPath, entries);
}

} // namespace plix
