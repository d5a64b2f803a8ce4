#pragma once

#include "frontend/install.h"
#include "package/status.h"
#include "tests/support/phone_test.h"
#include "tests/support/suite_builder.h"

#include <QDir>

namespace plix::test {

class FrontendTest : public PhoneTest {
protected:
    /// Installs silently on the phone and returns the suite's identifier.
    static int install(const SuiteFiles& suite)
    {
        AM_Global::Device device = AM_Global::Phone;
        QString group, name, suiteDir, icon, notifyUrl, nextUrl;
        QList<QString> deleteUrls;
        bool updating = false;
        int id = -1, oldId = -1, size = 0, status = 0, timeout = 0;
        J2ME_PLIX_Install_New(suite.jar, suite.jad, {}, {}, device, group, updating, id, oldId,
                              size, name, suiteDir, icon, status, notifyUrl, timeout, deleteUrls,
                              nextUrl, false);
        EXPECT_EQ(status, Status::Success);
        return id;
    }

    int install(const SuiteBuilder& suite) { return install(suite.writeTo(path("/diska/new"))); }

    /// Puts a shell script in the place of a tool.
    static void replaceTool(const QString& tool, const QByteArray& script)
    {
        QFile::remove(tool);
        putFile(tool, "#!/bin/sh\n" + script + '\n');
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::ExeOwner);
    }

    [[nodiscard]] QString jarTool() const { return path("/usr/SYSjava/fastjar"); }

    [[nodiscard]] QStringList workDirectories() const
    {
        return QDir(path("/tmp/.plixtmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
};

} // namespace plix::test
