#include "package/midlet_suite.h"

#include "package/byte_text.h"
#include "package/jar_contents.h"
#include "package/jar_reader.h"
#include "package/limits.h"
#include "package/status.h"

using namespace plix;

namespace {

using Properties = J2ME_PLIX_SuiteProperties;

bool hasIdentity(const Properties& properties)
{
    return !properties.name.isNull() && !properties.version.isNull() && !properties.vendor.isNull();
}

int checkDescriptor(const Properties& jad, const Properties& manifest, const QByteArray& jarPath)
{
    if (!hasIdentity(jad) || jad.jarUrl.isNull() || jad.jarSize == 0 ||
        jad.pushCount > kMaxPushEntries)
        return Status::InvalidDescriptor;
    if (JAR_fileLength(jarPath.constData()) != jad.jarSize)
        return Status::JarSizeMismatch;
    if (jad.name != manifest.name || jad.version != manifest.version ||
        jad.vendor != manifest.vendor)
        return Status::AttributeMismatch;
    return Status::Ok;
}

/// Whether profile, configuration and MIDlets are each named by one file or the other.
bool saysWhatToRun(const Properties& one, const Properties& other)
{
    return !(one.profile.isEmpty() && other.profile.isEmpty()) &&
           !(one.configuration.isEmpty() && other.configuration.isEmpty()) &&
           !(one.midletCount == 0 && other.midletCount == 0);
}

} // namespace

J2ME_PLIX_MidletSuite::J2ME_PLIX_MidletSuite(const QString& jarPath, const QString& jadPath)
    : m_jarPath(jarPath)
{
    if (!jadPath.isEmpty()) {
        m_jadProps = std::make_unique<Properties>();
        m_jadProps->parseFile(jadPath);
    }
    if (const std::optional<QString> manifest = manifestTextOf(jarPath)) {
        m_jarProps = std::make_unique<Properties>();
        m_jarProps->parseManifestContent(*manifest);
    }
}

int J2ME_PLIX_MidletSuite::validateSuite() const
{
    if (!m_jarProps || m_jarProps->isEmpty() || !hasIdentity(*m_jarProps))
        return Status::InvalidJar;

    const QByteArray jarPath = fileSystemBytes(m_jarPath);
    if (m_jadProps) {
        if (const int status = checkDescriptor(*m_jadProps, *m_jarProps, jarPath);
            status != Status::Ok)
            return status;
    }
    if (!saysWhatToRun(*m_jarProps, m_jadProps ? *m_jadProps : *m_jarProps))
        return Status::InvalidJar;
    return J2ME_PLIX_JarReader(jarPath.constData()).verifyJar();
}
