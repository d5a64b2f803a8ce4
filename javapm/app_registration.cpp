/*
 * Turns uuids into app keys and byte counts into size texts, and sends the registry manager a
 * message for each install or removal, its arguments packed into one byte array.
 */
#include "javapm/app_registration.h"

#include "platform/qcop/qcop_channel.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>

namespace plix {
namespace {

constexpr char kRegistryManagerChannel[] = "AM/RegistryiMgr/Channel";

template <typename... Values>
void tellRegistryManager(const char* message, const Values&... values)
{
    // The fold writes the values in argument order with nothing to name them, so their order and
    // exact types are part of the message.
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    (stream << ... << values);
    QCopChannel::send(kRegistryManagerChannel, message, data);
}

} // namespace

QString appKeyOf(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces);
}

QString sizeText(qint64 bytes, int bytesPerKilobyte)
{
    // The division rounds down before the minimum applies: at 1024 bytes per kilobyte, 2047 gives
    // "1K", and so does 0.
    return QString::number(std::max<qint64>(1, bytes / bytesPerKilobyte)) + 'K';
}

void notifyInstalled(AM_Global::Device device, const QString& appKey, const QString& folderUid)
{
    tellRegistryManager("InstallApp(int, QString, QString, int)", qint32{device}, appKey, folderUid,
                        qint32{kEndOfFolder});
}

void notifyUninstalled(const QString& appKey, const QString& folderUid)
{
    // The receiver reads two strings, although the message's name has only one.
    tellRegistryManager("UninstallApp(QString)", appKey, folderUid);
}

} // namespace plix
