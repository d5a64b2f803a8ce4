/*
 * Checks the runtime entry points that split launch arguments, read a suite number from a jar path
 * and list a jar's classes. One test looks functions up by plain name in the built library and
 * chains them through a phone index; the others call the linked declarations. Returned char
 * pointers go through taken(), which frees them and shows null as <null>.
 */
#include "storage/runtime_entry.h"
#include "tests/storage/storage_test.h"
#include "tests/support/suite_builder.h"
#include "tests/support/zip_writer.h"

#include <gtest/gtest.h>

#include <tuple>

#include <dlfcn.h>

namespace plix::test {
namespace {

using RuntimeEntry = StorageTest;

template <typename Function>
Function* plainFunction(const char* name)
{
    // The library stays open, since a pointer from dlsym is valid only while it is loaded. A
    // failed open or lookup gives null, which the caller asserts on before its first call.
    void* library = ::dlopen(PLIX_BINARY_DIR "/lib/libplix.so", RTLD_NOW);
    return library ? reinterpret_cast<Function*>(::dlsym(library, name)) : nullptr;
}

TEST_F(RuntimeEntry, PlainNamesResolveFromTheBuiltLibrary)
{
    const auto parseArgs =
        plainFunction<int(const QString&, int&, QString&)>("J2ME_PLIX_ParseArgs");
    const auto toSkipvane =
        plainFunction<char*(const char*, const char*)>("J2ME_PLIX_GetSuiteIDExtern");
    const auto toId = plainFunction<int(const QString&)>("J2ME_PLIX_GetSuiteIDBySkipvaneID");
    ASSERT_TRUE(parseArgs && toSkipvane && toId);

    putFile(onPhone("JAMInfo/index"),
            "00512||Game||Acme||1||/j||DownloadApps/MIDlet00512/Files/g\n");
    int id = 0;
    QString rest;
    EXPECT_EQ(parseArgs("-launch 512", id, rest), 0);
    // Vendor and name lead to the last field of the index line, and that field leads back to 512,
    // the number parsed above.
    EXPECT_EQ(toId(taken(toSkipvane("Acme", "Game"))), id);
}

TEST_F(RuntimeEntry, LaunchArgumentsSplitIntoIdentifierAndRest)
{
    const std::tuple<QString, int, int, QString> cases[] = {
        {"-launch 512 a  b ", 0, 512, "a b"},
        {"-launch   00512", 0, 512, ""},
        {"-launch x y", 0, 0, "y"},
        {"-launch ", -1, 7, ""},
        {"-launch", -1, 7, ""},
        {" -launch 512", -1, 7, ""},
        {QString(), -1, 7, ""},
    };
    for (const auto& [args, status, expectedId, expectedRest] : cases) {
        // The 7 shows that a refused line leaves id untouched, while an identifier that is no
        // number, as in the third case, succeeds with 0.
        int id = 7;
        QString rest;
        EXPECT_EQ(J2ME_PLIX_ParseArgs(args, id, rest), status) << qPrintable(args);
        EXPECT_EQ(std::tie(id, rest), std::tie(expectedId, expectedRest)) << qPrintable(args);
    }
}

TEST_F(RuntimeEntry, TheIdentifierIsReadFromAnInstalledJarsPath)
{
    // The first folder made of MIDlet and digits wins: 512 comes from the folder, not 7 from the
    // jar's name.
    EXPECT_EQ(J2ME_PLIX_GetjavaIdByJarpath("/j/MIDlet00512/Files/MIDlet00007.jar"), 512);
    EXPECT_EQ(J2ME_PLIX_GetjavaIdByJarpath("/j/MIDlet51"), 51);
    EXPECT_EQ(J2ME_PLIX_GetjavaIdByJarpath("/j/MIDlets/a.jar"), 0);
    EXPECT_EQ(J2ME_PLIX_GetjavaIdByJarpath("/j/midlet00512/a.jar"), 0);
}

TEST_F(RuntimeEntry, ClassesAreListedFromTheManifest)
{
    const auto classesOf = [this](const SuiteBuilder& suite) {
        return taken(getClassFromJar(suite.writeTo(path("/in")).jar));
    };
    EXPECT_EQ(classesOf({.midlets = {"A, , a.First", "B, /b.png, b.Città"}}), "a.First\nb.Città\n");
    EXPECT_EQ(classesOf({.midlets = {}}), "");

    // A size that is no number spoils the whole manifest and gives null, whereas a manifest
    // without MIDlets gives an empty text.
    const QByteArray badManifest = zipOf({{"META-INF/MANIFEST.MF", "MIDlet-Data-Size: x\n"}});
    EXPECT_EQ(taken(getClassFromJar(putFile(scratch("bad.jar"), badManifest))), "<null>");
    EXPECT_EQ(taken(getClassFromJar(putFile(scratch("text.jar"), "no archive"))), "<null>");
}

} // namespace
} // namespace plix::test
