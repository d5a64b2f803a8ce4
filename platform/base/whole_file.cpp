#include "platform/base/whole_file.h"

#include "platform/base/beneath.h"
#include "platform/base/directory_listing.h"
#include "platform/base/shared_folder.h"
#include "platform/base/unique_fd.h"

#include <QFile>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <tuple>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace uqx {
namespace {

bool isModestFile(int fd, qsizetype maxSize)
{
    struct stat status;
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= maxSize;
}

/// The start of the names under which the file's successors are written: a writer that is cut off
/// before its rename leaves such a name, which only the file's next writer may tell from a live
/// one.
QByteArray stagingPrefix(QByteArrayView name)
{
    return '.' + name.toByteArray() + ".new-";
}

QByteArray newHiddenName(QByteArrayView target)
{
    const QByteArray random = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    const QByteArray named = stagingPrefix(target) + random;
    // A name too long to carry its target's stays anonymous, and is never swept.
    return named.size() <= NAME_MAX ? named : ".new-" + random;
}

bool isStagedCopy(QByteArrayView entry, QByteArrayView prefix)
{
    constexpr qsizetype kMaxRandomDigits = 16;
    if (!entry.startsWith(prefix))
        return false;
    const QByteArrayView random = entry.sliced(prefix.size());
    return !random.isEmpty() && random.size() <= kMaxRandomDigits &&
           std::ranges::all_of(random, [](char digit) {
               return (digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f');
           });
}

/// The names in the directory whose entries match; nothing when it cannot be read.
QList<QByteArray> namesIn(int dir, const std::function<bool(QByteArrayView)>& matches)
{
    const DirectoryListing stream = listingOf(dir);
    if (!stream)
        return {};
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(stream.get())) {
        if (matches(entry->d_name))
            names.append(entry->d_name);
    }
    return names;
}

bool writeNewFile(int dir, const char* name, QByteArrayView bytes, const struct stat* original,
                  const std::function<bool(int)>& prepare)
{
    // Nobody whom the original shuts out may open its successor before that has its mode.
    const mode_t mode = original ? original->st_mode & ACCESSPERMS : DEFFILEMODE;
    UniqueFd file = openIn(dir, name, O_WRONLY | O_CREAT | O_EXCL, mode);
    return file && (!original || copyOwnerAndMode(file.get(), *original)) &&
           (!prepare || prepare(file.get())) && writeAll(file.get(), bytes) &&
           ::fsync(file.get()) == 0 && file.close();
}

/// The mode of a spare while its next version is written into it. A reader that meets it opens the
/// file again, and one that is not root cannot open it at all.
constexpr mode_t kBeingWritten = 0;

/// Whether the file's spare may be written into: a regular file of the file's own owner on the same
/// device, with no other name. Anything else at the spare's name is somebody else's, or a link.
bool isOwnSpare(int fd, const struct stat& original)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1 &&
           status.st_uid == original.st_uid && status.st_dev == original.st_dev;
}

/// Locks the whole open file for reading or writing, as fcntl(2) locks of the open file: a lock for
/// writing needs a descriptor that may write, so a user who may only read the file cannot take the
/// lock that keeps its readers out, as they could take flock(2)'s.
bool lockWhole(int fd, short type)
{
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

/// Marks the spare as being written, then takes it from its readers: false while one holds it.
bool takeFromReaders(int spare)
{
    struct stat status {};
    return ::fchmod(spare, kBeingWritten) == 0 && ::fstat(spare, &status) == 0 &&
           (status.st_mode & ACCESSPERMS) == kBeingWritten && lockWhole(spare, F_WRLCK);
}

/// How a spare that has been written into takes the file's name.
enum class Takes : unsigned {
    PlaceOfFile = RENAME_EXCHANGE, ///< the file takes the spare's name in turn
    FreeName = RENAME_NOREPLACE,   ///< the file is made anew
};

/// Writes the new version into the file's spare, which then takes the file's name, with the owner
/// and mode of `original`. False leaves the file as it was.
bool writeIntoSpare(int dir, const QByteArray& name, const QByteArray& spareName,
                    QByteArrayView bytes, const struct stat& original,
                    const std::function<bool(int)>& prepare, Takes takes = Takes::PlaceOfFile)
{
    // Opening a device may already do something, so what is at the name is asked first.
    struct stat found {};
    if (::fstatat(dir, spareName.constData(), &found, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(found.st_mode))
        return false;
    const UniqueFd spare = openIn(dir, spareName.constData(), O_WRONLY);
    if (!spare || !isOwnSpare(spare.get(), original) || !takeFromReaders(spare.get()))
        return false;
    const int fd = spare.get();
    const bool isWritten = writeAll(fd, bytes) && ::ftruncate(fd, bytes.size()) == 0 &&
                           copyOwnerAndMode(fd, original) && (!prepare || prepare(fd)) &&
                           ::fsync(fd) == 0;
    if (isWritten && ::renameat2(dir, spareName.constData(), dir, name.constData(),
                                 static_cast<unsigned>(takes)) == 0)
        return true;
    // What never became the file must not be read as a version of it.
    std::ignore = ::fchmod(fd, kBeingWritten);
    return false;
}

/// The name of the spare that a file of that name and size keeps in the folder, if it keeps one.
/// Where everyone may write, another user could give any file the spare's name, unless the folder
/// is one of ours, where nobody may rename what is not theirs.
std::optional<QByteArray> spareNameIn(const struct stat& folder, QByteArrayView name,
                                      qsizetype size)
{
    QByteArray spareName = spareNameOf(name);
    const bool mayKeep = size >= kSpareFromSize && spareName.size() <= NAME_MAX &&
                         (!isOpenToEveryone(folder) || isSharedFolder(folder));
    return mayKeep ? std::optional(std::move(spareName)) : std::nullopt;
}

/// Keeps the copy that a file replaced, or a file that goes, which `staged` now names, as the
/// file's spare, marked as being written. Where the mark does not hold, as on a card that keeps no
/// modes, no spare could ever be written into, and the copy goes; so it does where the spare's name
/// is taken.
void keepAsSpare(int dir, const QByteArray& staged, const QByteArray& spareName,
                 const struct stat& replaced)
{
    const UniqueFd copy = openIn(dir, staged.constData(), O_RDONLY);
    struct stat status {};
    const auto isReplaced = [&] {
        return ::fstat(copy.get(), &status) == 0 && status.st_ino == replaced.st_ino &&
               status.st_dev == replaced.st_dev;
    };
    const bool isMarked = copy && isReplaced() && ::fchmod(copy.get(), kBeingWritten) == 0 &&
                          ::fstat(copy.get(), &status) == 0 &&
                          (status.st_mode & ACCESSPERMS) == kBeingWritten;
    if (!isMarked ||
        ::renameat2(dir, staged.constData(), dir, spareName.constData(), RENAME_NOREPLACE) != 0)
        ::unlinkat(dir, staged.constData(), 0);
}

/// Gives the staged copy the file's name. Where `spareName` is given and the file system can
/// exchange two names, the copy that it replaces may be kept as the file's spare.
bool takeFileName(int dir, const QByteArray& staged, const QByteArray& name,
                  const std::optional<QByteArray>& spareName, const struct stat& replaced)
{
    if (spareName &&
        ::renameat2(dir, staged.constData(), dir, name.constData(), RENAME_EXCHANGE) == 0) {
        keepAsSpare(dir, staged, *spareName, replaced);
        return true;
    }
    return ::renameat(dir, staged.constData(), dir, name.constData()) == 0;
}

} // namespace

QByteArray spareNameOf(QByteArrayView name)
{
    return '.' + name.toByteArray() + ".spare";
}

bool keepsItsBytes(int fd)
{
    // Only one who may write the file can refuse the lock: a writer of ours, which marks it.
    std::ignore = lockWhole(fd, F_RDLCK);
    struct stat status {};
    return ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
           (status.st_mode & ACCESSPERMS) != kBeingWritten;
}

UniqueFd openSteadily(const std::function<UniqueFd()>& open)
{
    constexpr int kAttempts = 4;
    struct stat marked {};
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        UniqueFd file = open();
        struct stat status {};
        if (!file || keepsItsBytes(file.get()) || ::fstat(file.get(), &status) != 0 ||
            (attempt > 1 && status.st_ino == marked.st_ino && status.st_dev == marked.st_dev))
            return file;
        marked = status;
    }
    errno = EAGAIN;
    return {};
}

bool copyOwnerAndMode(int fd, const struct stat& original)
{
    // Only root may give a file away, but its owner may still choose the group.
    if (::fchown(fd, original.st_uid, original.st_gid) != 0)
        std::ignore = ::fchown(fd, static_cast<uid_t>(-1), original.st_gid);

    // A FAT card refuses most changes of mode, and gives all its files the same one anyway.
    const mode_t mode = original.st_mode & ACCESSPERMS;
    struct stat current {};
    return (::fstat(fd, &current) == 0 && (current.st_mode & ACCESSPERMS) == mode) ||
           ::fchmod(fd, mode) == 0;
}

std::optional<QByteArray> loadFile(const QString& path, qsizetype maxSize)
{
    const std::optional<Parent> parent = openParent(path);
    if (!parent) // a missing directory holds no file; a link on the way is refused
        return errno == ENOENT ? std::optional(QByteArray()) : std::nullopt;
    const UniqueFd fd =
        openSteadily([&] { return openIn(parent->dir.get(), parent->name.constData(), O_RDONLY); });
    if (!fd)
        return errno == ENOENT ? std::optional(QByteArray()) : std::nullopt;
    QFile file;
    if (!isModestFile(fd.get(), maxSize) || !file.open(fd.get(), QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    return file.error() == QFile::NoError ? std::optional(bytes) : std::nullopt;
}

// Not QSaveFile: that follows links, does not keep the owner, refuses a file of another user in a
// shared directory, and does not flush the directory.
Replaced replaceFile(const QString& path, QByteArrayView bytes, const QString& stagingName)
{
    return replaceFileWith(path, bytes, {}, stagingName);
}

namespace {

/// Whether the copy that a file replaces is kept beside it, to write its next version into.
enum class Spare { NotKept, Kept };

Replaced replace(const QString& path, QByteArrayView bytes, const std::function<bool(int)>& prepare,
                 const QString& stagingName, Spare spare)
{
    const std::optional<Parent> parent = openParent(path);
    if (!parent)
        return Replaced::No;
    const int dir = parent->dir.get();
    struct stat old {};
    struct stat folder {};
    const bool hasOriginal =
        ::fstatat(dir, parent->name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISLNK(old.st_mode);
    if (hasOriginal && !S_ISREG(old.st_mode))
        return Replaced::No;
    const bool hasFolder = ::fstat(dir, &folder) == 0;
    // What another user put into a folder that everyone may write passes nothing of theirs on.
    const bool isForeign = hasOriginal && hasFolder && isForeignIn(folder, old);

    const bool mayKeepSpare =
        spare == Spare::Kept && stagingName.isEmpty() && hasOriginal && !isForeign && hasFolder;
    const std::optional<QByteArray> spareName =
        mayKeepSpare ? spareNameIn(folder, parent->name, bytes.size()) : std::nullopt;
    if (spareName && writeIntoSpare(dir, parent->name, *spareName, bytes, old, prepare))
        return syncDirectory(dir) ? Replaced::Yes : Replaced::Unflushed;

    const QByteArray staged =
        stagingName.isEmpty() ? newHiddenName(parent->name) : stagingName.toUtf8();
    if (!stagingName.isEmpty())
        ::unlinkat(dir, staged.constData(), 0); // left by an earlier attempt
    if (writeNewFile(dir, staged.constData(), bytes, hasOriginal && !isForeign ? &old : nullptr,
                     prepare) &&
        takeFileName(dir, staged, parent->name, spareName, old))
        return syncDirectory(dir) ? Replaced::Yes : Replaced::Unflushed;
    ::unlinkat(dir, staged.constData(), 0);
    return Replaced::No;
}

} // namespace

Replaced replaceFileWith(const QString& path, QByteArrayView bytes,
                         const std::function<bool(int)>& prepare, const QString& stagingName)
{
    return replace(path, bytes, prepare, stagingName, Spare::NotKept);
}

Replaced rewriteFile(const QString& path, QByteArrayView bytes,
                     const std::function<bool(int)>& prepare)
{
    return replace(path, bytes, prepare, {}, Spare::Kept);
}

Replaced writeFileLike(const QString& path, QByteArrayView bytes, const struct stat& like)
{
    const std::optional<Parent> parent = openParent(path);
    if (!parent)
        return Replaced::No;
    const int dir = parent->dir.get();
    struct stat folder {};
    const std::optional<QByteArray> spareName =
        ::fstat(dir, &folder) == 0 ? spareNameIn(folder, parent->name, bytes.size()) : std::nullopt;
    if (spareName &&
        writeIntoSpare(dir, parent->name, *spareName, bytes, like, {}, Takes::FreeName))
        return syncDirectory(dir) ? Replaced::Yes : Replaced::Unflushed;
    // A card may refuse modes, which it gives all its files alike anyway.
    return replaceFileWith(path, bytes, [&like](int fd) {
        std::ignore = copyOwnerAndMode(fd, like);
        return true;
    });
}

bool retireFile(const QString& path)
{
    const std::optional<Parent> parent = openParent(path);
    if (!parent)
        return errno == ENOENT;
    const int dir = parent->dir.get();
    const char* name = parent->name.constData();
    struct stat folder {};
    struct stat file {};
    const bool isOwnFile =
        ::fstat(dir, &folder) == 0 && ::fstatat(dir, name, &file, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(file.st_mode) && !hasOtherNames(file) && !isForeignIn(folder, file);
    const std::optional<QByteArray> spareName =
        isOwnFile ? spareNameIn(folder, parent->name, file.st_size) : std::nullopt;
    const auto isRemoved = [&] { return ::unlinkat(dir, name, 0) == 0 || errno == ENOENT; };
    if (!spareName)
        return isRemoved();
    // The file leaves its name before it is marked: one marked under its own name, as a cut in
    // between would leave it, is read as the file itself, and only root could read it.
    const QByteArray staged = newHiddenName(parent->name);
    if (::renameat2(dir, name, dir, staged.constData(), RENAME_NOREPLACE) != 0)
        return isRemoved();
    keepAsSpare(dir, staged, *spareName, file);
    return true;
}

void removeStagedCopies(const QString& path)
{
    const std::optional<Parent> parent = openParent(path);
    if (!parent)
        return;
    const int dir = parent->dir.get();
    const QByteArray prefix = stagingPrefix(parent->name);
    // A copy staged over an existing file was given that file's owner.
    struct stat file {};
    const bool hasFile =
        ::fstatat(dir, parent->name.constData(), &file, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(file.st_mode);
    const auto isOwnStagedCopy = [&](QByteArrayView name) {
        struct stat status {};
        return isStagedCopy(name, prefix) &&
               ::fstatat(dir, name.toByteArray().constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(status.st_mode) &&
               (isTrustedOwner(status.st_uid) || (hasFile && status.st_uid == file.st_uid));
    };
    for (const QByteArray& name : namesIn(dir, isOwnStagedCopy))
        ::unlinkat(dir, name.constData(), 0);
}

bool writeAll(int fd, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const ssize_t written = ::write(fd, bytes.data(), static_cast<size_t>(bytes.size()));
        if (written > 0)
            bytes = bytes.sliced(written);
        else if (written == 0 || errno != EINTR)
            return false;
    }
    return true;
}

} // namespace uqx
