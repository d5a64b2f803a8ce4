#include "storage/devices.h"

#include "package/status.h"
#include "platform/base/phone_path.h"
#include "storage/device_layout.h"

using namespace plix;

namespace {

constexpr char kDefaultMidpDir[] = "/uqxlocal/download/java";

QString pathFromEnvironment(const char* variable, const char* defaultPath)
{
    const QString path = uqx::environmentText(variable);
    return path.isEmpty() ? uqx::phonePath(defaultPath) : path;
}

} // namespace

QString J2ME_PLIX_GetDeviceRoot(AM_Global::Device device)
{
    const DeviceLayout* layout = layoutOf(device);
    return layout ? pathFromEnvironment(layout->rootVariable, layout->defaultRoot) : QString();
}

QString J2ME_PLIX_GetJavaHome(AM_Global::Device device)
{
    const DeviceLayout* layout = layoutOf(device);
    return layout ? pathFromEnvironment(layout->homeVariable, layout->defaultHome) : QString();
}

QString J2ME_PLIX_GetMidpHome()
{
    return pathFromEnvironment("J2ME_SECURITY_DIR", kDefaultMidpDir);
}

QString J2ME_PLIX_GetMidpSysDir()
{
    if (QString dir = uqx::environmentText("MIDP_SYSDIR"); !dir.isEmpty())
        return dir;
    if (const QString base = uqx::environmentText("UQX_LOCAL_APP_WRITE_PATH"); !base.isEmpty())
        return base + "/java";
    return uqx::phonePath(kDefaultMidpDir);
}

bool J2ME_PLIX_IsDeviceMounted(AM_Global::Device)
{
    return true;
}

int J2ME_PLIX_GetDeviceById(int id, AM_Global::Device& device)
{
    device = deviceOf(id);
    return device == AM_Global::NoDevice ? Status::NotFound : Status::Ok;
}
