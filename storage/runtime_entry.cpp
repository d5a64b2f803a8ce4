#include "storage/runtime_entry.h"

#include "package/byte_text.h"
#include "package/jar_contents.h"
#include "package/status.h"
#include "package/suite_properties.h"
#include "storage/device_layout.h"
#include "storage/suite_index.h"

#include <QStringList>

#include <cstring>

using namespace plix;

namespace {

char* mallocedCopy(const QString& byteText)
{
    return ::strdup(bytesOf(byteText).constData());
}

} // namespace

int J2ME_PLIX_ParseArgs(const QString& args, int& suiteId, QString& rest)
{
    const QStringList words = args.split(' ', Qt::SkipEmptyParts);
    if (!args.startsWith("-launch ") || words.size() < 2)
        return Status::Failed;
    suiteId = parseInt(words[1]).value_or(0);
    rest = stripped(rest + words.sliced(2).join(' '));
    return Status::Ok;
}

int J2ME_PLIX_GetjavaIdByJarpath(const QString& jarPath)
{
    const QLatin1String prefix(kSuiteDirPrefix);
    const qsizetype position = jarPath.indexOf(prefix);
    if (position < 0)
        return 0;
    return parseInt(jarPath.mid(position + prefix.size(), kIdDigits)).value_or(0);
}

char* J2ME_PLIX_GetSuiteIDExtern(const char* vendor, const char* name)
{
    int id = -1;
    QString javaHome;
    QString skipvaneId;
    if (!name || J2ME_PLIX_GetSuiteID(byteText(name), byteText(vendor), id) != Status::Ok ||
        J2ME_PLIX_GetSkipvaneSuiteId(id, javaHome, skipvaneId) != Status::Ok ||
        skipvaneId.isEmpty())
        return nullptr;
    return mallocedCopy(skipvaneId);
}

char* getClassFromJar(QString jarPath)
{
    const auto text = manifestTextOf(jarPath);
    J2ME_PLIX_SuiteProperties manifest;
    if (!text || manifest.parseManifestContent(*text) != Status::Ok)
        return nullptr;

    QString classes;
    for (const J2ME_PLIX_MidletInfo& midlet : manifest.midlets)
        classes += midlet.className + '\n';
    return mallocedCopy(classes);
}
