/*
 * Copies a command's source files into a new folder in phone memory and sorts a failed copy into a
 * full phone or another error. The constructor and the sweep share the parent and the name prefix,
 * which is how the sweep recognizes old folders.
 */
#include "examples/appmanager/staging_area.h"

#include "examples/appmanager/console.h"
#include "package/status.h"
#include "storage/file_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace appmanager {

namespace {

constexpr char kStagingParent[] = "/diska";
constexpr char kStagingPrefix[] = "inbox-";

} // namespace

StagingArea::StagingArea(const uqx::PhoneFolder& phone)
    : m_folder(phone.path(kStagingParent) + '/' + kStagingPrefix + "XXXXXX")
{
    // QTemporaryDir does not throw when it cannot make the folder, so this has to ask.
    if (!m_folder.isValid())
        throw UsageError{"cannot write to the phone: " + m_folder.errorString()};
}

void StagingArea::sweepLeftovers(const uqx::PhoneFolder& phone)
{
    const QDir parent(phone.path(kStagingParent));
    // A link with a matching name is left out, so the sweep takes real directories only.
    const QStringList leftovers = parent.entryList({QString(kStagingPrefix) + '*'},
                                                   QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
    for (const QString& name : leftovers)
        J2ME_PLIX_RmRf(parent.filePath(name));
}

QString StagingArea::add(const QString& file) const
{
    QString copy = m_folder.path() + '/' + QFileInfo(file).fileName();
    if (J2ME_PLIX_CopyFile(file.toUtf8(), copy.toUtf8()) == plix::Status::Ok)
        return copy;
    // Room is looked at only after a failure: with 3 MB free, a 5 MB file gives PhoneFull.
    if (QStorageInfo(m_folder.path()).bytesAvailable() < QFileInfo(file).size())
        throw PhoneFull{file + ": the phone has no room for it"};
    throw UsageError{file + ": cannot copy it onto the phone"};
}

} // namespace appmanager
