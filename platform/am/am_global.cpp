#include "platform/am/am_global.h"

#include "platform/base/phone_path.h"
#include "platform/qcop/qcop_channel.h"
#include "platform/setup/setup_utility.h"

#include <QDirIterator>

#include <algorithm>
#include <climits>

namespace {

QString systemDirectory(AM_Global::Device device)
{
    switch (device) {
    case AM_Global::Card1:
        return uqx::phonePath("/mmc/mmca1/.system");
    case AM_Global::Card2:
        return uqx::phonePath("/mmc/mmcb1/.system");
    default:
        return uqx::phonePath("/diska/.system");
    }
}

} // namespace

QString AM_Global::getAppWriteAmDir()
{
    return uqx::phonePath("/uqxlocal/download/am");
}

QString AM_Global::getInstCardDir()
{
    return systemDirectory(Card1);
}

QString AM_Global::getPreloadDir()
{
    return uqx::phonePath("/usr/data_resource/preloadapps");
}

QString AM_Global::getInstalledQtDir(Device device)
{
    return systemDirectory(device) + "/apps";
}

QString AM_Global::getInstalledQtTmpDir(Device device)
{
    return systemDirectory(device) + "/unpacked";
}

QString AM_Global::getInstalledThemeDir()
{
    return systemDirectory(Phone) + "/themes";
}

int AM_Global::getDirSize(const QString& directory)
{
    qint64 size = 0;
    QDirIterator files(directory, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                       QDirIterator::Subdirectories);
    while (files.hasNext() && size < INT_MAX)
        size += std::min<qint64>(files.nextFileInfo().size(), INT_MAX - size);
    return int(size);
}

bool AM_Global::TRVNFlexBitEnable()
{
    int on = 0;
    getFlexBit(kTrvnFlexBit, &on);
    return on == 1;
}

void AM_Global::notifyUpdateHomeViews()
{
    QCopChannel::send(kHomeViewChannel, "UpdateViews()");
}
