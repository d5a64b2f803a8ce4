// The "list" command.

#include "examples/appmanager/commands.h"
#include "examples/appmanager/console.h"
#include "examples/appmanager/phone.h"
#include "package/midlet_suite.h"
#include "platform/base/whole_file.h"
#include "storage/devices.h"
#include "storage/registry.h"
#include "storage/suite_index.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace appmanager {
namespace {

/// The first identifier of the factory area, of the phone and of the two memory cards.
constexpr int kFirstIds[] = {0, 500, 20000, 60000};

/// Undoes one round of the library's way to hold UTF-8: a byte to each character.
QString decoded(const QString& byteText)
{
    return QString::fromUtf8(byteText.toLatin1());
}

/// The suite's home as its index line names it, the default where it names none, and none where
/// it names another directory than the suite's own, as J2ME_PLIX_GetSuiteHome() would give. That
/// reads the whole index again, and so would make a listing take the square of its lines.
QString homeOf(int id, const QString& indexLine)
{
    AM_Global::Device device = AM_Global::NoDevice;
    if (J2ME_PLIX_GetDeviceById(id, device) != 0)
        return {};
    const QString javaHome = J2ME_PLIX_GetJavaHome(device);
    QString downloaded = javaHome + QString::asprintf("/DownloadApps/MIDlet%05d", id);
    const QString factory = javaHome + QString::asprintf("/SystemApps/MIDlet%05d", id);

    QString named;
    J2ME_PLIX_GetIndexItem_InstallDir(indexLine, named);
    if (named.isEmpty())
        return downloaded;
    const QString home = QDir::cleanPath(decoded(named));
    return home == downloaded || home == factory ? home : QString();
}

/// The JAR that the suite's registry names.
QString jarPathOf(const QString& home)
{
    // A card's registry may be a FIFO, a device or a huge file that someone has put there.
    const std::optional<QByteArray> registry =
        home.isEmpty() ? std::nullopt : uqx::loadFile(home + "/registry.txt");
    return registry
               ? decoded(J2ME_PLIX_GetMatchingLine(QString::fromLatin1(*registry), "^Jar-Path:"))
               : QString();
}

void readFromManifest(int id, const QString& indexLine, QString& vendor, QString& version)
{
    const J2ME_PLIX_MidletSuite suite(jarPathOf(homeOf(id, indexLine)), {});
    if (const J2ME_PLIX_SuiteProperties* manifest = suite.getJarProps()) {
        vendor = manifest->vendor;
        version = manifest->version;
    }
}

void printSuite(const QString& indexLine)
{
    QString idText;
    QString name;
    QString vendor;
    QString version;
    J2ME_PLIX_GetIndexItem_SuiteID(indexLine, idText);
    J2ME_PLIX_GetIndexItem_SuiteName(indexLine, name);
    J2ME_PLIX_GetIndexItem_Vendor(indexLine, vendor);
    J2ME_PLIX_GetIndexItem_Version(indexLine, version);
    bool isSuite = false;
    const int id = idText.toInt(&isSuite);
    if (!isSuite)
        return;

    // The index encodes name and vendor twice, and has no vendor or version for a factory suite.
    name = decoded(name);
    vendor = decoded(vendor);
    if (version.trimmed().isEmpty())
        readFromManifest(id, indexLine, vendor, version);

    QStringList fields{QString::number(id)};
    for (const QString& field : {name, vendor, version})
        fields << printable(decoded(field));
    print(fields.join('\t'));
}

bool printDevice(int firstId)
{
    QString path;
    J2ME_PLIX_GetIndexById(firstId, path);
    // A card's index may be a FIFO, a device or a huge file that someone has put there.
    const std::optional<QByteArray> index = uqx::loadFile(path);
    if (!index)
        return orComplain(!QFileInfo::exists(path), path + ": not a readable index");
    // Line by line: a prepared card's index of millions of empty lines would make as many texts.
    for (qsizetype start = 0; start < index->size();) {
        const qsizetype newline = index->indexOf('\n', start);
        const qsizetype end = newline < 0 ? index->size() : newline;
        printSuite(QString::fromLatin1(QByteArrayView(*index).sliced(start, end - start)));
        start = end + 1;
    }
    return true;
}

} // namespace

bool list(const Request& request)
{
    openPhone(request);
    bool complete = true;
    for (const int firstId : kFirstIds)
        complete = printDevice(firstId) && complete;
    return complete;
}

} // namespace appmanager
