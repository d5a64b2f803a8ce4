#include "tests/support/suite_install.h"

#include "frontend/install.h"
#include "package/status.h"

#include <gtest/gtest.h>

namespace plix::test {

Outcome tryInstall(const SuiteFiles& files, AM_Global::Device device, bool showUi,
                   const QString& callerInfo, const QString& midletUrl)
{
    Outcome out{.device = device};
    J2ME_PLIX_Install_New(files.jar, files.jad, callerInfo, midletUrl, out.device, out.group,
                          out.updating, out.id, out.oldId, out.folderSize, out.name, out.home,
                          out.icon, out.status, out.notifyUrl, out.timeout, out.deleteNotifyUrls,
                          out.nextUrl, showUi);
    return out;
}

int install(const SuiteFiles& files, AM_Global::Device device)
{
    const Outcome out = tryInstall(files, device);
    EXPECT_EQ(out.status, Status::Success);
    return out.id;
}

Outcome preload(const SuiteFiles& files, AM_Global::Device device)
{
    Outcome out{.id = -1};
    out.status = J2ME_PLIX_Install_Preload(files.jar, files.jad, device, out.id, out.folderSize,
                                           out.name, out.home, out.icon);
    return out;
}

} // namespace plix::test
