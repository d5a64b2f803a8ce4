#include "examples/appmanager/staging_area.h"

#include "examples/appmanager/console.h"
#include "package/status.h"
#include "storage/file_utils.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace appmanager {

StagingArea::StagingArea(const uqx::PhoneFolder& phone)
    : m_folder(phone.path("/diska/inbox-XXXXXX"))
{
    if (!m_folder.isValid())
        throw UsageError{"cannot write to the phone: " + m_folder.errorString()};
}

QString StagingArea::add(const QString& file) const
{
    QString copy = m_folder.path() + '/' + QFileInfo(file).fileName();
    if (J2ME_PLIX_CopyFile(file.toUtf8(), copy.toUtf8()) == plix::Status::Ok)
        return copy;
    if (QStorageInfo(m_folder.path()).bytesAvailable() < QFileInfo(file).size())
        throw PhoneFull{file + ": the phone has no room for it"};
    throw UsageError{file + ": cannot copy it onto the phone"};
}

} // namespace appmanager
