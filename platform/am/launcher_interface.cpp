#include "platform/am/launcher_interface.h"

#include "platform/base/phone_path.h"
#include "platform/config/uconfig.h"

namespace {

constexpr char kGroup[] = "Launches";

UConfig openLog()
{
    return UConfig(uqx::phonePath("/var/log/launches"));
}

} // namespace

bool AM_LauncherInterface::autoOpenWithAnotherApp(const QUuid& application,
                                                  const QString& arguments, bool /*foreground*/)
{
    UConfig log = openLog();
    const QString number = QString::number(log.getKeyList(kGroup).size() + 1);
    return log.writeEntry(kGroup, number, application.toString() + ' ' + arguments) && log.flush();
}

QStringList uqx::recordedLaunches()
{
    const UConfig log = openLog();
    QStringList launches;
    for (const QString& number : log.getKeyList(kGroup))
        launches.append(log.readEntry(kGroup, number));
    return launches;
}
