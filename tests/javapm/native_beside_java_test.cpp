// The application manager's native package manager and its Java one may run in two programs at
// once. They share the phone's application database and the main menu.

#include "nativepm/qt_package_manager.h"
#include "platform/am/registry_manager.h"
#include "platform/base/file_lock.h"
#include "platform/base/unique_fd.h"
#include "tests/javapm/manager_fixture.h"
#include "tests/nativepm/native_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/tar_writer.h"

#include <QElapsedTimer>

#include <gmock/gmock.h>

#include <functional>
#include <tuple>

#include <sys/wait.h>
#include <unistd.h>

namespace plix::test {
namespace {

constexpr int kRounds = 3;

const SuiteBuilder kKept{.name = "Kept", .baseName = "kept"};

class NativeBesideJava : public ManagerTest {
protected:
    NativeBesideJava() { dialogs().acceptAll(); }

    QString nativePackage()
    {
        return putFile(
            scratch("notes.qpkg"),
            gzippedTarOf({{"notes/notes.desktop",
                           "[Desktop Entry]\nName=Notes\nExec=run\nMimeType=text/plain\n"},
                          {"notes/run", "program"}}));
    }

    /// The native application installed last.
    static AM_AppLnk lastNativeApp()
    {
        const QStringList items = menuItems().filter(kNativeFolder);
        return AM_AppLnk::findNative(items.value(items.size() - 1).section(' ', 1)).value();
    }

    AM_QtPackageManager natives;
};

TEST_F(NativeBesideJava, InstallsAndUninstallsOfBothKindsLeaveEverythingWhole)
{
    SKIP_UNLESS_COPIES_MAY_START_THREADS();
    // What the Java side does beside the native one, on a phone that has the suite kKept.
    // Installs take the busy lock, and an install that finds it taken fails at once.
    const struct {
        const char* what;
        bool isInstall;
        std::function<bool(int kept)> run;
    } javaWork[] = {
        {"install", true,
         [&](int) { return tryInstall({.name = "Go", .baseName = "go"}, kToCard1); }},
        {"update", true,
         [&](int) {
             return tryInstall({.name = kKept.name, .version = "2.0", .baseName = "kept2"});
         }},
        {"uninstall", false, [&](int kept) { return manager.uninstall(kept, false, 0); }},
        {"move", false, [&](int kept) { return manager.moveToCard(kept, AM_Global::Card1); }},
    };
    int round = 0;
    for (const auto& java : javaWork) {
        for (const bool nativeInstall : {true, false}) {
            for (int n = 0; n < kRounds; ++n, ++round) {
                SCOPED_TRACE(QString("%1 beside a native %2, round %3")
                                 .arg(java.what, nativeInstall ? "install" : "uninstall")
                                 .arg(n)
                                 .toStdString());
                usePhone(QString::number(round));
                const QString package = nativePackage();
                const int kept = install(kKept);
                ASSERT_TRUE(natives.install(package, AM_Global::Phone));
                const AM_AppLnk victim = lastNativeApp();
                const auto native = [&] {
                    return nativeInstall ? natives.install(package, AM_Global::Phone)
                                         : natives.uninstall(victim);
                };
                const auto other = [&] { return java.run(kept); };

                const int succeeded = n % 2 ? runAtOnce(native, other) : runAtOnce(other, native);
                EXPECT_EQ(succeeded, 2 - int(java.isInstall && nativeInstall && succeeded < 2));
                expectAgreement();
                expectNativeApplicationsWhole();
                EXPECT_EQ(AM_AppLnk::findNative(victim.getAppKey()).has_value(), nativeInstall);
                if (HasFailure())
                    return;
            }
        }
    }
}

// A program that holds the locks of the database and the menu, as one that changes both would,
// does not hold up one that only looks up where an application is. The writer keeps them until the
// look-up is over, so that a reader that waited for them would wait as long as any lock is waited
// for, on however fast a machine.
TEST_F(NativeBesideJava, ReadersWaitForNoWriter)
{
    const int id = install(kKept);
    ASSERT_TRUE(natives.install(nativePackage(), AM_Global::Phone));
    const QString nativeKey = lastNativeApp().getAppKey();

    int held[2] = {};
    int over[2] = {};
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(over), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        ::close(over[1]);
        const uqx::FileLock database(phoneDatabase());
        const uqx::FileLock tree(menuTree());
        std::ignore = ::write(held[1], database.isHeld() && tree.isHeld() ? "y" : "n", 1);
        char none = 0;
        std::ignore = ::read(over[0], &none, 1); // until the reader closes its end
        ::_exit(0);
    }
    ::close(over[0]);
    uqx::UniqueFd lookUpIsOver(over[1]);
    char answer = 0;
    ASSERT_EQ(::read(held[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');

    QElapsedTimer clock;
    clock.start();
    AM_Global::Device device = AM_Global::NoDevice;
    QString folder;
    QString appKey;
    QString appId;
    EXPECT_TRUE(manager.getInstalledJavaInfo(id, device, folder, appKey, appId));
    EXPECT_EQ(folder, kJavaFolder);
    EXPECT_EQ(AM_RegistryManager().getAppParentFolderUid(nativeKey), kNativeFolder);
    EXPECT_LT(clock.elapsed(), uqx::kLockWaitMilliseconds);
    lookUpIsOver.close();
    ::waitpid(writer, nullptr, 0);
}

} // namespace
} // namespace plix::test
