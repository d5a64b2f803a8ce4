/*
 * Feeds tar packages straight to unpackage() and checks what lands in the phone's temporary
 * directory. The helper unpack() empties that directory before each package, so a test sees the
 * entries of one package alone. Good packages must arrive unchanged, and bad ones must return
 * false and leave the snapshot as it was.
 */
#include "javapm/package_manager.h"
#include "tests/support/phone_test.h"
#include "tests/support/tar_writer.h"

#include <QFile>
#include <QList>
#include <QStandardPaths>

#include <gmock/gmock.h>

#include <unistd.h>

namespace plix::test {
namespace {

using testing::IsEmpty;

class Unpackage : public PhoneTest {
protected:
    struct Manager : AM_PackageManager {
        Manager() : AM_PackageManager(nullptr, nullptr) { m_device = AM_Global::Phone; }
    };

    bool unpack(const QByteArray& package)
    {
        // The directory has to be emptied first. The file name holds an apostrophe, quotes and a
        // space, which would break a command line put together without quoting.
        EXPECT_TRUE(manager.cleanInstallTmpDir());
        return manager.unpackage(putFile(scratch("it's a \"package\".tgz"), package));
    }

    Manager manager;
    const QString tmp = AM_Global::getInstalledQtTmpDir(AM_Global::Phone);
};

TEST_F(Unpackage, LinksInsideThePackageAreKept)
{
    // Sixty two-byte letters and .so make 123 bytes, more than the 100 of a tar header's name
    // field, so the gnu and pax formats each have to carry the name, and the link to it, in
    // records of their own.
    const QString longName = QString("é").repeated(60) + ".so";
    putFile(scratch("tree/app/lib/" + longName), "library");
    putFile(scratch("tree/app/bin/run"), "program");
    outputOf({"ln", "bin/run", "again"}, scratch("tree/app"));
    outputOf({"ln", "-s", longName, "lib/current"}, scratch("tree/app"));
    outputOf({"ln", "-s", "../lib/../lib/current", "bin/chain"}, scratch("tree/app"));
    outputOf({"ln", "-s", "..", "bin/top"}, scratch("tree/app"));

    for (const QString format : {"gnu", "pax"}) {
        SCOPED_TRACE(qPrintable(format));
        EXPECT_TRUE(unpack(outputOf({"tar", "--format=" + format, "-cz", "."}, scratch("tree"))));
        EXPECT_EQ(outputOf({"diff", "-r", "--no-dereference", scratch("tree"), tmp}), "");
    }
}

TEST_F(Unpackage, ArchiveSetsNoOwnerNoSetIdBitAndNotTheModeOfTheDirectory)
{
    ASSERT_TRUE(unpack(gzippedTarOf({{.name = "./", .mode = 0500},
                                     {.name = "app/", .mode = 02700, .owner = 4321},
                                     {.name = "app/run", .mode = 06700, .owner = 4321}})));
    const QByteArray plain = "700 " + QByteArray::number(::geteuid()) + '\n';
    EXPECT_EQ(outputOf({"stat", "-c%a %u", "app", "app/run"}, tmp), plain + plain);
    EXPECT_TRUE(outputOf({"stat", "-c%a", tmp}).startsWith('7'));
}

TEST_F(Unpackage, APackageReplacedAfterItsCheckIsNotTheOneUnpacked)
{
    const QString package = putFile(scratch("app.tgz"), gzippedTarOf({{"app/run", "checked"}}));
    const QString other = putFile(scratch("other.tgz"), gzippedTarOf({{"app/run", "swapped"}}));
    // Run in place of tar, the script overwrites the package with the other one and only then runs
    // the real tar, whose path is looked up before PATH changes.
    const QString script = QString("#!/bin/sh\ncat '%1' >'%2'\nexec '%3' \"$@\"\n")
                               .arg(other, package, QStandardPaths::findExecutable("tar"));
    QFile::setPermissions(putFile(scratch("bin/tar"), script.toUtf8()),
                          QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray searchPath = qgetenv("PATH");
    qputenv("PATH", scratch("bin").toUtf8() + ':' + searchPath);
    EXPECT_TRUE(manager.cleanInstallTmpDir() && manager.unpackage(package));
    qputenv("PATH", searchPath);

    // The first check proves that the swap took place, the second that tar was fed what had been
    // checked.
    EXPECT_EQ(contentOf(package), contentOf(other));
    EXPECT_EQ(contentOf(tmp + "/app/run"), "checked");
}

TEST_F(Unpackage, HostileAndDamagedPackagesChangeNothing)
{
    const QList<TarEntry> valid{tarDirectory("app/"), {"app/run", "program"}};
    // Chopping four bytes off takes the length field at the end of the gzip stream, so the
    // contents are whole and only the trailer is damaged.
    QList<std::pair<const char*, QByteArray>> cases{
        {"not compressed", tarOf(valid)},
        {"cut", gzippedTarOf(valid).chopped(4)},
        {"link over a file", gzippedTarOf(valid + QList{tarSymlink("app/run", "other")})},
        {"file over a link", gzippedTarOf(QList{tarSymlink("app/run", "other")} + valid)},
    };
    for (const auto& [what, entries] : hostileTars("app", path("/diska")))
        cases.append({what, gzippedTarOf(valid + entries)});

    // A good package goes first, so that whatever a successful run creates for itself is in the
    // snapshot already.
    ASSERT_TRUE(unpack(gzippedTarOf(valid)) && manager.cleanInstallTmpDir());
    const Snapshot before = snapshot();
    for (const auto& [what, package] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(unpack(package));
        EXPECT_THAT(changesBetween(before, snapshot()), IsEmpty());
    }
    EXPECT_FALSE(manager.unpackage(" "));
    EXPECT_FALSE(manager.unpackage(scratch("absent.tgz")));
}

} // namespace
} // namespace plix::test
