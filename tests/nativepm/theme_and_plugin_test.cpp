/*
 * Checks theme installation and plugin registration by their effect on disk. The theme tests take
 * a snapshot of the tree, install small tar packages and compare, so a refused package must leave
 * no trace. The plugin tests register, look up and remove paths, writing the system registry file
 * and reading back the user's.
 */
#include "nativepm/plugin_registry.h"
#include "nativepm/theme_package_manager.h"
#include "tests/nativepm/native_fixture.h"

#include <QDir>

#include <gmock/gmock.h>

namespace plix::test {
namespace {

class Themes : public NativeFixture {
protected:
    bool install(const QString& file) { return manager.install(file, AM_Global::Card1); }

    const TarEntry picture{"città/wall.png", "picture"};
    AM_ThemePackageManager manager;
};

TEST_F(Themes, EachInstallGetsAFreeNameOnThePhone)
{
    EXPECT_TRUE(install(package({picture})));
    EXPECT_TRUE(install(package({picture})));
    // Two themes with this directory name are installed by now, so the third takes the suffix 3.
    // Its paths lie under diska although install() passes Card1.
    const Snapshot before = snapshot();
    EXPECT_TRUE(install(package({picture})));
    EXPECT_THAT(changesBetween(before, snapshot()),
                testing::ElementsAre("added diska/.system/themes/città3",
                                     "added diska/.system/themes/città3/wall.png"));
}

TEST_F(Themes, AFailedInstallLeavesNothing)
{
    // Another program's hidden file, which a package may not name beside its directory.
    putFile(AM_Global::getInstalledQtTmpDir(AM_Global::Phone) + "/.kept", "kept");
    // Taken after .kept is written, so that the later entry named .kept would show as a change if
    // it replaced the file.
    Snapshot before = snapshot();
    {
        // The block releases the lock before the next installs, which must fail because of their
        // packages and not because of the lock.
        const uqx::BusyLock held;
        EXPECT_FALSE(install(package({picture})));
    }
    EXPECT_FALSE(install(hugePackage()));
    EXPECT_FALSE(install(package({{"wall.png"}})));
    EXPECT_FALSE(install(package({{".hidden/wall.png"}})));
    EXPECT_FALSE(install(package({picture, tarDirectory("second/")})));
    EXPECT_FALSE(install(package({picture, {".second"}})));
    EXPECT_FALSE(install(package({picture, {".kept", "replaced"}})));
    EXPECT_FALSE(install(package({picture, {"città/../../themes/planted"}})));
    EXPECT_FALSE(install(package({picture, {"città/wall.png/below a file"}})));
    expectUnchanged(before);

    // rmdir() removes only an empty directory, so no theme may be left in it. The removal changes
    // the tree, hence the new snapshot.
    ASSERT_TRUE(QDir().rmdir(AM_Global::getInstalledThemeDir()));
    before = snapshot();
    EXPECT_FALSE(install(package({picture})));
    expectUnchanged(before);
}

class Plugins : public PhoneTest {
protected:
    QString lookUp(const QUuid& plugin)
    {
        // A failed query must clear its output: a surviving "stale" would break the check below.
        QString found = "stale";
        const bool succeeded = registry.queryPlugins(category, plugin, found);
        EXPECT_EQ(succeeded, !found.isEmpty());
        return found;
    }

    const QUuid category = QUuid::createUuid();
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    const AM_PluginRegMgr registry{};
};

TEST_F(Plugins, TheSystemComesFirstThenTheUserThenTheDefault)
{
    EXPECT_EQ(lookUp(first), "");
    EXPECT_TRUE(registry.registerPlugins(category, first, "/user/first.so"));
    EXPECT_TRUE(registry.registerPlugins(category, second, "/user/old.so"));
    EXPECT_TRUE(registry.registerPlugins(category, second, "/user/second.so"));
    // Default is prefixed as plain text: /lib/sys- and first.so give /lib/sys-first.so. The empty
    // value for the second plugin lets the user's path through, and an unknown id ends at
    // default.so.
    const QString system = "[SystemPluginPath]\nDefault=/lib/sys-\n"
                           "[{6aff7618-c940-48d9-ad3b-3106d9a884c2}]\n"
                           "{1d8518cd-e8f5-4366-99e8-879fd7e41011}=default.so\n"
                           "[%1]\n%2=first.so\n%3=\n";
    putFile(AM_Global::getPreloadDir() + "/SysPluginRegistry",
            system.arg(category.toString(), first.toString(), second.toString()).toUtf8());

    EXPECT_EQ(lookUp(first), "/lib/sys-first.so");
    EXPECT_EQ(lookUp(second), "/user/second.so");
    EXPECT_EQ(lookUp(QUuid::createUuid()), "/lib/sys-default.so");
}

TEST_F(Plugins, UnregisteringTakesOnePluginOrItsWholeCategory)
{
    const QUuid otherCategory = QUuid::createUuid();
    EXPECT_TRUE(registry.registerPlugins(category, first, "a.so"));
    EXPECT_TRUE(registry.registerPlugins(category, second, "b.so"));
    EXPECT_TRUE(registry.registerPlugins(otherCategory, first, "c.so"));

    EXPECT_TRUE(registry.unregisterPlugins(category, first));
    EXPECT_FALSE(registry.unregisterPlugins(category, first));
    EXPECT_EQ(lookUp(first), "");
    EXPECT_EQ(lookUp(second), "b.so");

    // A null plugin id removes the whole category, but not the same plugin under another one.
    EXPECT_TRUE(registry.unregisterPlugins(category, QUuid()));
    EXPECT_EQ(contentOf(AM_Global::getAppWriteAmDir() + "/UserPluginRegistry"),
              '[' + otherCategory.toByteArray() + "]\n" + first.toByteArray() + "=c.so\n");

    ASSERT_TRUE(QDir(AM_Global::getAppWriteAmDir()).removeRecursively());
    EXPECT_FALSE(registry.registerPlugins(category, first, "a.so"));
}

} // namespace
} // namespace plix::test
