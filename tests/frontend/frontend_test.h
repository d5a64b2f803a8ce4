#pragma once

#include "tests/support/phone_test.h"
#include "tests/support/suite_builder.h"
#include "tests/support/suite_install.h"

#include <QDir>

namespace plix::test {

class FrontendTest : public PhoneTest {
protected:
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
