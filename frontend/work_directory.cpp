#include "frontend/work_directory.h"

#include "package/byte_text.h"
#include "package/status.h"
#include "platform/base/phone_path.h"
#include "storage/file_io.h"
#include "storage/file_utils.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <limits>
#include <utility>

#include <sys/stat.h>

namespace plix {
namespace {

constexpr int kMaxAttempts = 100;

QString makeNewDirectory()
{
    const QString parent = QFileInfo(uqx::phonePath("/tmp/.plixtmp")).absoluteFilePath();
    if (J2ME_PLIX_EnsureDir(parent) != Status::Ok || QFileInfo(parent).isSymLink())
        return {};

    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const int number = QRandomGenerator::system()->bounded(std::numeric_limits<int>::max());
        const QString path = parent + "/ran" + QString::number(number);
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
    shareDirectory(m_path);
    return std::exchange(m_path, {});
}

} // namespace plix
