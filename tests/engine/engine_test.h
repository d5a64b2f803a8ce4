#pragma once

#include "package/status.h"
#include "storage/devices.h"
#include "storage/suite_index.h"
#include "tests/support/phone_test.h"
#include "tests/support/suite_builder.h"
#include "tests/support/suite_install.h"

#include <QFile>

#include <gmock/gmock.h>

namespace plix::test {

using testing::ElementsAre;
using testing::Field;
using testing::IsEmpty;
using uqx::PushRegistration;

// Places in J2ME_SEC_Permission::names.
inline constexpr int kHttpPermission = 2;
inline constexpr int kSocketPermission = 3;

inline auto titled(const QString& title)
{
    return Field("title", &Shown::title, title);
}

class EngineTest : public PhoneTest {
protected:
    static Outcome installAsking(const SuiteFiles& files,
                                 AM_Global::Device device = AM_Global::Phone)
    {
        return tryInstall(files, device, true);
    }

    /// Installs silently and removes the marker, as the package manager would.
    Outcome givenFiles(const SuiteFiles& files, AM_Global::Device device = AM_Global::Phone)
    {
        const Outcome out = tryInstall(files, device);
        EXPECT_EQ(out.status, Status::Success);
        QFile::remove(marker(out.updating ? ".updatingid" : ".installingid"));
        return out;
    }

    Outcome given(const SuiteBuilder& suite, AM_Global::Device device = AM_Global::Phone)
    {
        return givenFiles(download(suite), device);
    }

    /// Offers a suite that is refused, but only after the leftover markers that can be settled
    /// have been.
    void offerRefusedSuite()
    {
        const SuiteBuilder tooBig{.name = "Big", .attributes = {{"MIDlet-Data-Size", "-2000000"}}};
        EXPECT_EQ(tryInstall(tooBig.writeTo(scratch("big"))).status, Status::InsufficientMemory);
    }

    /// The same, when every leftover marker can be settled.
    void settle()
    {
        offerRefusedSuite();
        EXPECT_FALSE(QFile::exists(marker(".installingid")) ||
                     QFile::exists(marker(".updatingid")));
    }

    static void saveData(const QString& home)
    {
        putFile(home + "/rms/scores", "high");
        putFile(home + "/Files/book.db", "openings");
    }

    static bool hasData(const QString& home)
    {
        const Snapshot files = snapshotOf(home);
        return files["rms/scores"] == "high" && files["Files/book.db"] == "openings";
    }

    static QString javaHome(AM_Global::Device device = AM_Global::Phone)
    {
        return J2ME_PLIX_GetJavaHome(device);
    }
    static QString phoneFile(const QString& name) { return javaHome() + "/JAMInfo/" + name; }
    static QString cardFile(const QString& name)
    {
        return javaHome(AM_Global::Card1) + "/JAMInfo/" + name;
    }

    /// The phone's files, without what any attempt may leave: the directories that hold suites and
    /// their indexes, and the copy of the security policy.
    Snapshot state()
    {
        Snapshot files = snapshot();
        files.removeIf([](const Snapshot::iterator& file) {
            return file.key().contains(".policy") ||
                   (file.value() == "<directory>" && !file.key().contains("MIDlet"));
        });
        return files;
    }
};

} // namespace plix::test
