#include "frontend/work_directory.h"

#include "package/byte_text.h"
#include "package/status.h"
#include "platform/base/phone_path.h"
#include "platform/base/unique_fd.h"
#include "storage/file_io.h"
#include "storage/file_utils.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <limits>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plix {
namespace {

constexpr int kMaxAttempts = 100;

constexpr uid_t kRoot = 0;
constexpr mode_t kParentMode = 01777; // like /tmp: anyone adds entries, only their owners move them
constexpr mode_t kReleasedMode = 0755;

/// Whether no other user can rename or replace what this process puts into the directory.
bool isTrusted(const QString& directory)
{
    const auto status = statusOf(directory, Links::Refuse);
    return status && S_ISDIR(status->st_mode) && (status->st_mode & S_ISVTX) != 0 &&
           (status->st_uid == kRoot || status->st_uid == ::geteuid());
}

/// Makes the directory a trusted one, if need be by taking it from whoever made it first.
bool secureParent(const QString& parent)
{
    if (isTrusted(parent))
        return true;
    if (J2ME_PLIX_EnsureDir(parent) != Status::Ok)
        return false;
    const uqx::UniqueFd directory(::open(fileSystemBytes(parent).constData(),
                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::ignore = ::fchown(directory.get(), ::geteuid(), ::getegid());
    ::fchmod(directory.get(), kParentMode);
    // By name once more: until now, its owner could have put another in its place.
    return isTrusted(parent);
}

QString makeNewDirectory()
{
    const QString parent = QFileInfo(uqx::phonePath("/tmp/.plixtmp")).absoluteFilePath();
    if (!secureParent(parent))
        return {};

    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const int number = QRandomGenerator::system()->bounded(std::numeric_limits<int>::max());
        QString path = parent + "/ran" + QString::number(number);
        if (::mkdir(fileSystemBytes(path).constData(), S_IRWXU) == 0)
            return path;
        if (errno != EEXIST)
            break;
    }
    return {};
}

} // namespace

WorkDirectory::WorkDirectory() : m_path(makeNewDirectory()) {}

WorkDirectory::~WorkDirectory()
{
    if (*this)
        J2ME_PLIX_RmRf(m_path);
}

QString WorkDirectory::release()
{
    ::chmod(fileSystemBytes(m_path).constData(), kReleasedMode);
    return std::exchange(m_path, {});
}

PrivateCopy::PrivateCopy(const QString& original, const QString& name)
    : m_path(m_directory.filePath(name)),
      m_isComplete(m_directory &&
                   J2ME_PLIX_CopyFile(fileSystemBytes(original).constData(),
                                      fileSystemBytes(m_path).constData()) == Status::Ok)
{}

} // namespace plix
