#include "nativepm/pending_work.h"

#include "package/byte_text.h"
#include "storage/file_io.h"

#include <QFileInfo>
#include <QUrl>

#include <unistd.h>

namespace plix {
namespace {

/// An app key, a line feed, the directory name percent-encoded and a line feed.
constexpr qsizetype kMaxNoteSize = 16 * 1024;
/// Whatever the file-creation mask: a note that others may write is ignored.
constexpr mode_t kNoteMode = 0644;

/// Beside the phone's installed packages, whichever device the application is on: a card may be
/// prepared elsewhere, and a note on it would decide what root removes.
QString notePath(AM_Global::Device device)
{
    return QFileInfo(AM_Global::getInstalledQtDir(AM_Global::Phone)).path() +
           QString("/.apps-pending-%1").arg(int(device));
}

/// Whether the library could have written the file: a regular file of ours that nobody else may
/// write.
bool isOwnNote(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

/// Removes the name and has the removal reach the medium. True when it is gone, even if the
/// directory could not be flushed: then the note may come back after a power cut, and take away
/// once more what it names.
bool removeDurably(const QString& path)
{
    const std::optional<uqx::Parent> parent = parentOf(path);
    if (!parent)
        return errno == ENOENT;
    if (::unlinkat(parent->dir.get(), parent->name.constData(), 0) != 0)
        return errno == ENOENT;
    std::ignore = uqx::syncDirectory(parent->dir.get());
    return true;
}

bool closeToOthers(const QString& path)
{
    const uqx::UniqueFd file = openRegularFile(path, Links::Refuse);
    return file && ::fchmod(file.get(), kNoteMode) == 0;
}

} // namespace

bool notePendingWork(const PendingApp& app)
{
    const QString path = notePath(app.device);
    const QByteArray note =
        app.appKey.toUtf8() + '\n' + QUrl::toPercentEncoding(app.directory) + '\n';
    // replaceFile() keeps the owner and mode of what is there, which may not be ours.
    const uqx::UniqueFd old = openRegularFile(path, Links::Refuse);
    if (!(old && isOwnNote(old.get())) && !removeFile(path))
        return false;
    return replaceFile(path, note) && closeToOthers(path);
}

std::optional<PendingApp> pendingWork(AM_Global::Device device)
{
    const uqx::UniqueFd file = openRegularFile(notePath(device), Links::Refuse);
    if (!file || !isOwnNote(file.get()))
        return std::nullopt;
    const std::optional<QByteArray> note = readUpTo(file.get(), kMaxNoteSize);
    const QList<QByteArray> lines = note ? note->split('\n') : QList<QByteArray>();
    if (lines.size() != 3 || lines[0].isEmpty() || lines[1].isEmpty() || !lines[2].isEmpty())
        return std::nullopt;
    return PendingApp{device, QString::fromUtf8(lines[0]), QUrl::fromPercentEncoding(lines[1])};
}

bool clearPendingWork(AM_Global::Device device)
{
    return removeDurably(notePath(device));
}

} // namespace plix
