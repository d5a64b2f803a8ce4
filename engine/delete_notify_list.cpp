#include "engine/delete_notify_list.h"

#include "package/byte_text.h"
#include "package/status.h"
#include "storage/device_layout.h"
#include "storage/file_io.h"
#include "storage/file_utils.h"

namespace plix {

namespace {

QString listPath()
{
    return jamInfoDirOf(AM_Global::Phone) + "/deletenotifylist";
}

} // namespace

bool queueDeleteNotification(const QString& url)
{
    // The directory is missing on a phone whose suites have all gone to a card.
    const bool canOpen = J2ME_PLIX_EnsureDir(jamInfoDirOf(AM_Global::Phone)) == Status::Ok &&
                         readForRewrite(listPath());
    // The URL may come from a card's registry file, which anyone can write, and whoever posts the
    // list takes each line for one URL.
    return !canOpen || appendLine(listPath(), asPrintableLine(bytesOf(url)));
}

QList<QString> queuedDeleteNotifications()
{
    QList<QString> urls;
    // Anyone may plant a link in JAMInfo, and would have its target read out as URLs.
    const auto list = readFile(listPath(), Links::Refuse);
    for (const QByteArrayView line : Lines(list.value_or(QByteArray())))
        urls.append(byteText(asPrintableLine(line.toByteArray())));
    return urls;
}

bool clearDeleteNotifications()
{
    return removeFile(listPath());
}

} // namespace plix
