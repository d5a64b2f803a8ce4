#pragma once

#include "frontend/install.h"
#include "tests/support/certificates.h"
#include "tests/support/phone_test.h"
#include "tests/support/suite_builder.h"

#include <gmock/gmock.h>

namespace plix::test {

/// A phone on which suites are installed silently, to have something to show.
class SettingsTest : public PhoneTest {
protected:
    /// Returns the suite's identifier.
    static int install(const SuiteFiles& files, AM_Global::Device device = AM_Global::Phone)
    {
        QString group, name, suiteDir, iconPath, notifyUrl, nextUrl;
        QList<QString> deleteNotifyUrls;
        bool updating = false;
        int id = -1, oldId = -1, folderSize = 0, status = 0, timeout = 0;
        J2ME_PLIX_Install_New(files.jar, files.jad, {}, {}, device, group, updating, id, oldId,
                              folderSize, name, suiteDir, iconPath, status, notifyUrl, timeout,
                              deleteNotifyUrls, nextUrl, false);
        EXPECT_EQ(status, 900);
        return id;
    }

    SuiteFiles write(const SuiteBuilder& suite = {}) { return suite.writeTo(scratch("offer")); }
};

} // namespace plix::test
