#include "storage/file_utils.h"

#include "package/byte_text.h"
#include "package/status.h"
#include "platform/base/unique_fd.h"
#include "platform/toolkit/progress_dialog.h"
#include "storage/file_io.h"
#include "storage/process.h"
#include "storage/saturate.h"

#include <QCoreApplication>
#include <QDir>

#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace plix;

namespace {

constexpr qsizetype kCopyBlockSize = 4096;

constexpr mode_t kSharedDirMode = 0777;
constexpr uid_t kSharedDirOwner = 518;
constexpr gid_t kSharedDirGroup = 233;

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

bool isSameFile(const char* a, const char* b)
{
    struct stat first {};
    struct stat second {};
    return ::stat(a, &first) == 0 && ::stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

/// Opens the directory to everyone and gives it to the Java runtime's user, as far as the process
/// and the file system allow.
void shareDirectory(const char* path)
{
    // Through a descriptor, since anyone may swap an entry of a shared directory for a link.
    const uqx::UniqueFd directory(::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (directory) {
        ::fchmod(directory.get(), kSharedDirMode);
        std::ignore = ::fchown(directory.get(), kSharedDirOwner, kSharedDirGroup);
    }
}

bool makeSharedDirectory(const QString& path)
{
    const QByteArray name = fileSystemBytes(path);
    if (::mkdir(name.constData(), S_IRWXU) != 0)
        return isDirectory(path);
    shareDirectory(name.constData());
    return true;
}

bool ensureDirectory(const QString& path)
{
    if (isDirectory(path))
        return true;
    const qsizetype slash = path.lastIndexOf('/');
    return (slash <= 0 || ensureDirectory(path.first(slash))) && makeSharedDirectory(path);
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
    if (!source || isSameFile(src, dst))
        return Status::IoError;

    uqx::UniqueFd target = createFile(dst);
    CopyProgress progress(dlg, start, end);
    if (!target || !copyBlocks(source.get(), target.get(), progress) || !target.close())
        return Status::IoError;
    progress.finish();
    return Status::Ok;
}

int J2ME_PLIX_EnsureDir(const QString& dir)
{
    return ioStatus(ensureDirectory(dir));
}

int J2ME_PLIX_RmRf(const QString& path)
{
    return ioStatus(runTool({"rm", "-r", "-f", asOperand(path)}));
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
