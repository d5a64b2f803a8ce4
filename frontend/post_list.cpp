/*
 * Keeps install reports that could not be tied to a direct answer in a text file, one line each,
 * until they are fetched. Writer and reader share only the path and the separator.
 */
#include "frontend/post_list.h"

#include "frontend/post_list_writer.h"
#include "package/byte_text.h"
#include "package/status.h"
#include "platform/am/am_global.h"
#include "storage/device_layout.h"
#include "storage/file_io.h"

using namespace plix;

namespace {

// Each line is "<status>||<URL>".
constexpr QLatin1StringView kSeparator("||");

QString postListPath()
{
    return jamInfoDirOf(AM_Global::Phone) + "/qsdPostlist";
}

} // namespace

bool plix::appendToPostList(int status, const QString& installNotifyUrl)
{
    // Without a URL there is nobody to report to, which counts as success.
    if (installNotifyUrl.isEmpty())
        return true;
    const QString line = QString::number(status) + kSeparator + installNotifyUrl;
    return appendLine(postListPath(), asPrintableLine(bytesOf(line)));
}

int J2ME_JAM_GetQSDPost(QList<int>& statuses, QList<QString>& urls, bool remove)
{
    const QString path = postListPath();
    // Anyone may plant a link in JAMInfo, and would have its target read out as URLs.
    const auto content = readFile(path, Links::Refuse);
    if (!content)
        return Status::Failed;

    for (const QByteArrayView bytes : Lines(*content)) {
        const QString line = byteText(bytes);
        const auto status = parseInt(line.section(kSeparator, 0, 0));
        // Takes everything after the first separator, so "900||a||b" gives 900 and "a||b".
        const QString url = stripped(line.section(kSeparator, 1));
        // Both lists grow together or not at all, so equal indexes belong together; a malformed
        // line is skipped.
        if (status && !url.isEmpty()) {
            statuses.append(*status);
            urls.append(url);
        }
    }
    if (remove)
        removeFile(path);
    return Status::Ok;
}
