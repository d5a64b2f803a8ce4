#include "nativepm/pending_work.h"

#include "storage/file_io.h"

#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <tuple>

#include <unistd.h>

namespace plix {
namespace {

/// Far more than the notes of the few pieces of work that may be left unsettled.
constexpr qsizetype kMaxNotesSize = qsizetype{64} * 1024;

/// One file per device, beside the phone's installed packages whichever device the application is
/// on: a card may be prepared elsewhere, and a note on it would decide what root removes.
QString notePath(AM_Global::Device device)
{
    return QFileInfo(AM_Global::getInstalledQtDir(AM_Global::Phone)).path() +
           QString("/.apps-pending-%1").arg(int(device));
}

/// Removes the name and has the removal reach the medium, through the whole file system when the
/// directory alone cannot be flushed. True when it is gone, even if neither could: then the note
/// may come back after a power cut, and take away once more what it names.
bool removeDurably(const QString& path)
{
    const std::optional<uqx::Parent> parent = parentOf(path);
    if (!parent)
        return errno == ENOENT;
    if (::unlinkat(parent->dir.get(), parent->name.constData(), 0) != 0)
        return errno == ENOENT;
    std::ignore = uqx::syncDirectory(parent->dir.get()) || ::syncfs(parent->dir.get()) == 0;
    return true;
}

/// Two lines for each application: its app key and its directory name, both percent-encoded.
QByteArray textOf(const QList<PendingApp>& apps)
{
    QByteArray text;
    for (const PendingApp& app : apps)
        text += QUrl::toPercentEncoding(app.appKey) + '\n' +
                QUrl::toPercentEncoding(app.directory) + '\n';
    return text;
}

QList<PendingApp> appsIn(QByteArray text, AM_Global::Device device)
{
    QList<QByteArray> lines = text.split('\n');
    if (lines.takeLast().isEmpty() && lines.size() % 2 == 0) {
        QList<PendingApp> apps;
        for (qsizetype line = 0; line < lines.size(); line += 2)
            apps.append({device, QUrl::fromPercentEncoding(lines[line]),
                         QUrl::fromPercentEncoding(lines[line + 1])});
        return apps;
    }
    return {};
}

/// Rewrites the device's notes, or removes them when there are none.
bool writeNotes(AM_Global::Device device, const QList<PendingApp>& apps)
{
    const QString path = notePath(device);
    if (apps.isEmpty())
        return removeDurably(path);
    return replaceOwnRecord(path, textOf(apps));
}

QList<PendingApp> without(QList<PendingApp> apps, const QString& appKey)
{
    apps.removeIf([&](const PendingApp& app) { return app.appKey == appKey; });
    return apps;
}

} // namespace

bool notePendingWork(const PendingApp& app)
{
    return writeNotes(app.device, without(pendingWork(app.device), app.appKey) << app);
}

QList<PendingApp> pendingWork(AM_Global::Device device)
{
    // A note that someone else may have written or may change tells nothing.
    const std::optional<QByteArray> text = readOwnRecord(notePath(device), kMaxNotesSize);
    return text ? appsIn(*text, device) : QList<PendingApp>();
}

bool clearPendingWork(const PendingApp& app)
{
    const QList<PendingApp> notes = pendingWork(app.device);
    const QList<PendingApp> rest = without(notes, app.appKey);
    return rest.size() == notes.size() || writeNotes(app.device, rest);
}

} // namespace plix
