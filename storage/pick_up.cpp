#include "storage/pick_up.h"

#include "package/byte_text.h"
#include "package/midlet_suite.h"
#include "package/status.h"
#include "platform/drm/content_queries.h"
#include "storage/file_io.h"
#include "storage/file_utils.h"

#include <QStringList>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>

using namespace plix;

namespace {

constexpr QLatin1String kProtectedExtension(".dcf");

bool holdsJavaArchive(const QString& path)
{
    const QByteArray name = fileSystemBytes(path);
    switch (DRM_SP_File_DRM_Type(name.constData())) {
    case uqx::drm::Plain:
        return true;
    case uqx::drm::Invalid:
        return false;
    default:
        return DRM_SP_File_Mime_Type(name.constData()) == "application/java-archive";
    }
}

/// Sets `file` and gives 0 when exactly one file of the tree matches, else gives -1.
int J2ME_PLIX_FindSingleFile(const QString& dir, const QString& pattern, QString& file)
{
    QStringList found;
    J2ME_PLIX_SearchFiles(dir, pattern, found);
    if (found.size() != 1)
        return Status::Failed;
    file = found.first();
    return Status::Ok;
}

} // namespace

int J2ME_PLIX_ProcessJarBeforeInstall(const QString& path, QString& jar)
{
    jar = path;
    if (jar.endsWith(kProtectedExtension, Qt::CaseInsensitive)) {
        const QString renamed = jar.chopped(kProtectedExtension.size()) + ".drm.jar";
        if (renameWithoutReplacing(jar, renamed))
            jar = renamed;
    }
    const bool isJar = jar.endsWith(".jar", Qt::CaseInsensitive) && holdsJavaArchive(jar);
    return isJar ? Status::Ok : Status::InvalidJar;
}

int J2ME_PLIX_PickUpJadAndJar(const QString& dir, QString& jad, QString& jar)
{
    J2ME_PLIX_FindSingleFile(dir, "*.jad", jad);
    jar.clear();
    for (const char* pattern : {"*.drm.jar", "*.jar", "*.dcf"}) {
        if (J2ME_PLIX_FindSingleFile(dir, pattern, jar) == Status::Ok)
            return Status::Ok;
    }
    return Status::Failed;
}

QString J2ME_PLIX_GetJarFileName(QString jadPath)
{
    const J2ME_PLIX_MidletSuite suite(QString(), jadPath);
    if (!suite.getJadProps())
        return {};
    const QString url = decodeByteText(suite.getJadProps()->jarUrl);
    return url.sliced(url.lastIndexOf(url.contains('/') ? '/' : '\\') + 1);
}
