#include "storage/file_utils.h"

#include "package/byte_text.h"
#include "package/status.h"
#include "platform/base/beneath.h"
#include "platform/base/shared_folder.h"
#include "platform/base/unique_fd.h"
#include "platform/toolkit/progress_dialog.h"
#include "storage/file_io.h"
#include "storage/folder_watch.h"
#include "storage/process.h"
#include "storage/saturate.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <tuple>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace plix;

namespace {

constexpr qsizetype kCopyBlockSize = 4096;

constexpr QDir::Filters kRealSubdirectories = QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot;

/// Walks a progress dialog from one step to a later one, and no further.
class CopyProgress {
public:
    CopyProgress(UProgressDlg* dialog, int start, int end)
        : m_dialog(end > start ? dialog : nullptr), m_next(start), m_end(end)
    {}

    void advance()
    {
        if (!m_dialog)
            return;
        m_dialog->setProgress(m_next);
        QCoreApplication::processEvents();
        if (m_next < m_end)
            ++m_next;
        else
            m_dialog = nullptr;
    }

    void finish()
    {
        m_next = m_end;
        advance();
    }

private:
    UProgressDlg* m_dialog;
    int m_next;
    int m_end;
};

bool copyBlocks(int from, int to, CopyProgress& progress)
{
    while (const auto block = readUpTo(from, kCopyBlockSize)) {
        if (block->isEmpty())
            return true;
        progress.advance();
        if (!writeAll(to, *block))
            break;
        progress.advance();
    }
    return false;
}

/// Gives the open new directory its mode and owner, as far as the process and the file system
/// allow.
void shareDirectory(int directory)
{
    ::fchmod(directory, uqx::kSharedFolderMode);
    std::ignore = ::fchown(directory, kJavaRuntimeUser, kJavaRuntimeGroup);
}

/// Opens the directory that this process has just made at `name`, through a descriptor, since
/// anyone may swap an entry of a shared directory for a link. Nothing when what is there now is
/// somebody else's.
uqx::UniqueFd openMadeDirectory(int parent, const char* name)
{
    uqx::UniqueFd directory = uqx::openIn(parent, name, O_RDONLY | O_DIRECTORY);
    struct stat made {};
    if (!directory || ::fstat(directory.get(), &made) != 0 || !uqx::isTrustedOwner(made.st_uid))
        return {};
    return directory;
}

/// Whether `name` in `parent` is the open directory itself.
bool isEntryOf(int parent, const char* name, int directory)
{
    struct stat entry {};
    struct stat opened {};
    return ::fstatat(parent, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(directory, &opened) == 0 && entry.st_dev == opened.st_dev &&
           entry.st_ino == opened.st_ino;
}

constexpr QByteArrayView kStagedDirectoryPrefix = ".made-";
constexpr QByteArrayView kSetAsidePrefix = ".removed-";

/// Whether the name is the prefix followed by the hexadecimal digits of a random 64-bit number.
bool isStagingName(QByteArrayView name, QByteArrayView prefix)
{
    constexpr qsizetype kMaxRandomDigits = 16;
    const QByteArrayView random = name.startsWith(prefix) ? name.sliced(prefix.size()) : "";
    return !random.isEmpty() && random.size() <= kMaxRandomDigits &&
           std::ranges::all_of(random, [](char digit) {
               return (digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f');
           });
}

/// What one of us left in the folder when cut off on the way: a directory made under a name of
/// its own before its rename into place, or anything set aside to be removed. A file that is made
/// under a staging name of its own is left to its maker.
bool isLeftOverStaging(int parent, const QByteArray& name)
{
    // Only what has a staging name is looked at.
    const bool isStaged = isStagingName(name, kStagedDirectoryPrefix);
    const bool isSetAside = isStagingName(name, kSetAsidePrefix);
    struct stat entry {};
    if ((!isStaged && !isSetAside) ||
        ::fstatat(parent, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
        !uqx::isTrustedOwner(entry.st_uid))
        return false;
    return (S_ISDIR(entry.st_mode) && isStaged) || isSetAside;
}

/// Removes what makers and removers of directories left in the folder when they were cut off. A
/// maker at work beside us whose staged directory goes makes another.
void sweepLeftOverStaging(int parent)
{
    std::vector<QByteArray> leftOver =
        hiddenNamesToSweep(parent).value_or(std::vector<QByteArray>{});
    std::erase_if(leftOver,
                  [parent](const QByteArray& name) { return !isLeftOverStaging(parent, name); });
    // What could not go now, the next maker of a directory here tries again.
    std::vector<QByteArray> kept;
    for (QByteArray& name : leftOver) {
        if (!uqx::removeIn(parent, name.constData()))
            kept.push_back(std::move(name));
    }
    sweepAgainLater(parent, std::move(kept));
}

/// A staged directory is made anew this often at most while others sweep it away.
constexpr int kStagingAttempts = 3;

/// Makes the directory under a name of its own and renames it into place. False with errno set
/// when it could not: ENOENT when another maker swept the staged directory first.
bool makeStagedDirectory(int parent, const char* name)
{
    const QByteArray staged = kStagedDirectoryPrefix.toByteArray() +
                              QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    if (::mkdirat(parent, staged.constData(), S_IRWXU) != 0)
        return false;
    // Another maker may sweep the staged directory away at any moment, and another user then put
    // one of their own at its name: what is renamed into place must be the one made here.
    const uqx::UniqueFd made = openMadeDirectory(parent, staged.constData());
    if (!made) {
        errno = ENOENT;
        return false;
    }
    shareDirectory(made.get());
    if (uqx::takeNameIn(parent, staged.constData(), name)) {
        if (isEntryOf(parent, name, made.get()))
            return true;
        std::ignore = uqx::removeIn(parent, name);
        errno = ENOENT;
        return false;
    }
    const int failure = errno;
    if (isEntryOf(parent, staged.constData(), made.get()))
        ::unlinkat(parent, staged.constData(), AT_REMOVEDIR);
    errno = failure;
    return false;
}

/// Creates a directory open to everyone, sticky and owned by the Java runtime's user, as far as the
/// process and the file system allow. It is made under a name of its own first.
bool makeSharedDirectory(int parent, const char* name)
{
    sweepLeftOverStaging(parent);
    int failure = ENOENT;
    for (int attempt = 0; attempt < kStagingAttempts && failure == ENOENT; ++attempt) {
        if (makeStagedDirectory(parent, name))
            return true;
        failure = errno;
    }
    // A file system without atomic exchanges makes the directory in place.
    if ((failure != EINVAL && failure != ENOSYS) || ::mkdirat(parent, name, S_IRWXU) != 0)
        return false;
    if (const uqx::UniqueFd made = openMadeDirectory(parent, name))
        shareDirectory(made.get());
    return true;
}

/// Uses a directory on the way unless someone else put it, or anything else, into a shared folder
/// of ours, where it would catch what we write into it. The entry itself is judged, a link too:
/// the walk follows none there, and another user's link would keep the directory from being made.
bool adoptSharedDirectory(int parent, const char* name, int found)
{
    struct stat folder {};
    struct stat entry {};
    if (::fstat(parent, &folder) != 0 || ::fstatat(parent, name, &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return true;
    if (uqx::isForeignIn(folder, entry))
        return false;
    // The walk may only pass through what it found; a change of mode needs it opened.
    const uqx::UniqueFd directory =
        found >= 0 ? uqx::openIn(parent, name, O_RDONLY | O_DIRECTORY) : uqx::UniqueFd();
    if (directory && isSameFile(directory.get(), found))
        uqx::makeStickyIfShared(directory.get());
    return true;
}

// QDir takes a path that begins with a colon for one of the program's resources.
QStringList namesIn(const QString& dir, QDir::Filters filters, const QStringList& patterns = {})
{
    return QDir(asOperand(dir)).entryList(patterns, filters, QDir::Name | QDir::IgnoreCase);
}

qint64 treeSize(const QString& path)
{
    const auto status = statusOf(path);
    if (!status || !(S_ISREG(status->st_mode) || S_ISDIR(status->st_mode)))
        return 0;

    qint64 size = saturated<unsigned int>(status->st_size);
    if (S_ISDIR(status->st_mode)) {
        for (const QString& name : namesIn(path, QDir::Files) + namesIn(path, kRealSubdirectories))
            size += treeSize(path + '/' + name);
    }
    return size;
}

} // namespace

int J2ME_PLIX_CopyFile(const char* src, const char* dst)
{
    return J2ME_PLIX_CopyFile(src, dst, nullptr, 0, 0);
}

int J2ME_PLIX_CopyFile(const char* src, const char* dst, UProgressDlg* dlg, int start, int end)
{
    const uqx::UniqueFd source = openRegularFile(src);
    uqx::UniqueFd target = source ? openForWriting(dst) : uqx::UniqueFd();
    if (!target || isSameFile(source.get(), target.get()) || ::ftruncate(target.get(), 0) != 0)
        return Status::IoError;

    CopyProgress progress(dlg, start, end);
    if (!copyBlocks(source.get(), target.get(), progress) || !target.close())
        return Status::IoError;
    progress.finish();
    return Status::Ok;
}

int J2ME_PLIX_EnsureDir(const QString& dir)
{
    return ioStatus(
        static_cast<bool>(uqx::openDirectory(dir, {makeSharedDirectory, adoptSharedDirectory})));
}

namespace {

/// Whether another user put the entry, or something in it, into a folder that everyone may write,
/// as far down as they could have reached the tree of a suite's home.
bool holdsForeignEntry(int parent, const char* name, int depth = 2)
{
    struct stat folder {};
    struct stat entry {};
    if (::fstat(parent, &folder) != 0 || ::fstatat(parent, name, &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (uqx::isForeignIn(folder, entry))
        return true;
    const uqx::UniqueFd dir = S_ISDIR(entry.st_mode) && depth > 0
                                  ? uqx::openIn(parent, name, O_RDONLY | O_DIRECTORY)
                                  : uqx::UniqueFd();
    DIR* listing = dir ? ::fdopendir(::dup(dir.get())) : nullptr;
    bool found = false;
    while (const dirent* inner = listing && !found ? ::readdir(listing) : nullptr) {
        const QByteArrayView innerName(inner->d_name);
        found = innerName != "." && innerName != ".." &&
                holdsForeignEntry(dir.get(), inner->d_name, depth - 1);
    }
    if (listing)
        ::closedir(listing);
    return found;
}

} // namespace

int J2ME_PLIX_RmRf(const QString& path)
{
    // rm works from the directory that holds the path, reached without crossing a link, so that
    // nothing outside it can be removed; a link that is itself the path goes, not what it leads to.
    const std::optional<uqx::Parent> parent = parentOf(path);
    if (!parent)
        return ioStatus(errno == ENOENT);
    const int dir = parent->dir.get();
    // by path: rm works in the directory that the walk opened
    if (runTool({"rm", "-r", "-f", "./" + pathFromBytes(parent->name)},
                {.workingDirectoryFd = dir}))
        return Status::Ok;
    // In a folder that everyone may write, another user can keep adding to the tree as rm empties
    // it, and so stop every install; the tree is then moved out of the way.
    return ioStatus(holdsForeignEntry(dir, parent->name.constData()) &&
                    uqx::removeIn(dir, parent->name.constData()));
}

unsigned int J2ME_PLIX_GetFolderSize(const QString& path)
{
    return saturated<unsigned int>(treeSize(path));
}

int J2ME_PLIX_StatusSystem(const QStringList& command)
{
    return runCommand(command);
}

void J2ME_PLIX_SearchFiles(const QString& dir, const QString& pattern, QStringList& found)
{
    // With its slash appended, the empty path would stand for the whole file system.
    if (dir.isEmpty())
        return;
    const QString prefix = dir.endsWith('/') ? dir : dir + '/';
    for (const QString& name : namesIn(prefix, QDir::Files, {pattern}))
        found.append(prefix + name);
    for (const QString& name : namesIn(prefix, kRealSubdirectories))
        J2ME_PLIX_SearchFiles(prefix + name, pattern, found);
}
