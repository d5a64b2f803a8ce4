#include "storage/space.h"

#include "package/byte_text.h"
#include "package/status.h"
#include "package/suite_properties.h"
#include "storage/devices.h"
#include "storage/saturate.h"
#include "storage/space_rule.h"

#include <sys/vfs.h>

using namespace plix;

int J2ME_PLIX_GetNeedSpace(int jarBytes)
{
    return saturated<int>(spaceNeeded({.jarSize = jarBytes}));
}

unsigned int J2ME_PLIX_GetFreeSpace(AM_Global::Device device)
{
    struct statfs fileSystem {};
    if (::statfs(fileSystemBytes(J2ME_PLIX_GetDeviceRoot(device)).constData(), &fileSystem) != 0)
        return 0;
    return saturated<unsigned int>(quint64{fileSystem.f_bavail} *
                                   static_cast<quint64>(fileSystem.f_bsize));
}

int J2ME_PLIX_GetNeedSpaceInformation(int jadFound, const QString& jadPath, int& programSpace,
                                      int& dataSpace)
{
    if (jadFound != 1 || jadPath.isEmpty())
        return Status::Failed;

    J2ME_PLIX_SuiteProperties descriptor;
    descriptor.parseFile(jadPath);
    programSpace = descriptor.programSpace;
    dataSpace = descriptor.dataSpace;
    return saturated<int>(qint64{programSpace} + dataSpace + kMinHeadroom);
}
