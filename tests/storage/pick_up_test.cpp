/*
 * Checks how a Java archive is readied for installation: whether its content is accepted and its
 * name changed, which descriptor and archive are taken from a folder tree, and which file name a
 * descriptor's URL gives. The cases compare the status together with the path handed back, so a
 * refusal has a defined result too.
 */
#include "platform/drm/container.h"
#include "storage/pick_up.h"
#include "tests/storage/storage_test.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>
#include <utility>

namespace plix::test {
namespace {

using PickUp = StorageTest;

TEST_F(PickUp, OnlyJavaArchivesPassAndProtectedOnesAreRenamed)
{
    using namespace uqx::drm;
    const QByteArray archive = wrap(ForwardLocked, "application/java-archive", "PK");
    const QByteArray music = wrap(ForwardLocked, "audio/mpeg", "ID3");
    // Name and content are judged apart: music.dcf is renamed and still refused with 907, and
    // plain.dcf passes without a container. cut.jar holds just the first 12 bytes of a container
    // and is refused in spite of its name.
    const std::tuple<QString, QByteArray, int, QString> cases[] = {
        {"GAME.JAR", "PK", 0, "GAME.JAR"},          {"locked.jar", archive, 0, "locked.jar"},
        {"jeu é.DCF", archive, 0, "jeu é.drm.jar"}, {"plain.dcf", "PK", 0, "plain.drm.jar"},
        {"music.dcf", music, 907, "music.drm.jar"}, {"cut.jar", archive.left(12), 907, "cut.jar"},
        {"game.zip", "PK", 907, "game.zip"},
    };
    Snapshot expected;
    for (const auto& [name, content, status, newName] : cases) {
        QString jar;
        EXPECT_EQ(J2ME_PLIX_ProcessJarBeforeInstall(putFile(path("/in/" + name), content), jar),
                  status)
            << qPrintable(name);
        EXPECT_EQ(jar, path("/in/" + newName));
        expected[newName] = content;
    }
    EXPECT_THAT(changesBetween(expected, snapshotOf(path("/in"))), testing::IsEmpty());
}

TEST_F(PickUp, RenamingNeverReplacesAnything)
{
    putFile(path("/in/a.dcf"), "new");
    putFile(path("/in/a.drm.jar"), "old");
    putFile(path("/in/b.dcf"), "new");
    // This link leads nowhere, so a check that follows it would take the name for free and the
    // renaming would replace the link.
    ASSERT_TRUE(QFile::link(path("/in/nowhere"), path("/in/b.drm.jar")));
    const Snapshot before = snapshotOf(path("/in"));

    for (const char* name : {"/in/a.dcf", "/in/b.dcf", "/in/missing.dcf"}) {
        QString jar;
        EXPECT_EQ(J2ME_PLIX_ProcessJarBeforeInstall(path(name), jar), 907);
        EXPECT_EQ(jar, path(name));
    }
    EXPECT_THAT(changesBetween(before, snapshotOf(path("/in"))), testing::IsEmpty());
}

TEST_F(PickUp, TakesTheOnlyDescriptorAndTheBestUnambiguousJar)
{
    // The rows put .drm.jar before .jar and .jar before .dcf. In the third row two jars rule each
    // other out, so the single c.dcf is taken, and two descriptors leave the given one in place.
    const std::tuple<QStringList, QString, QString> cases[] = {
        {{"deep/a.jad", "a.jar", "b.dcf"}, "deep/a.jad", "a.jar"},
        {{"a.jar", "b.drm.jar"}, "given", "b.drm.jar"},
        {{"a.jad", "deep/b.jad", "a.jar", "deep/b.jar", "c.dcf"}, "given", "c.dcf"},
        {{"a.jad", "a.jar", "b.jar"}, "a.jad", ""},
    };
    const QDir tree(path("/tree"));
    for (const auto& [names, expectedJad, expectedJar] : cases) {
        ASSERT_TRUE(QDir(tree).removeRecursively());
        for (const QString& name : names)
            putFile(tree.filePath(name), "");
        QString jad = tree.filePath("given");
        QString jar = "stale";
        EXPECT_EQ(J2ME_PLIX_PickUpJadAndJar(tree.path(), jad, jar), expectedJar.isEmpty() ? -1 : 0);
        EXPECT_EQ(jad, tree.filePath(expectedJad));
        EXPECT_EQ(jar, expectedJar.isEmpty() ? "" : tree.filePath(expectedJar));
    }
}

TEST_F(PickUp, TheJarsNameIsTheEndOfItsUrl)
{
    // A backslash divides only where there is no slash: the Windows path gives game.jar, but
    // a/b\c.jar gives b\c.jar.
    const std::pair<QByteArray, QString> cases[] = {
        {"http://a.example/b/città.jar", "città.jar"},
        {"game.jar", "game.jar"},
        {R"(C:\games\game.jar)", "game.jar"},
        {R"(a/b\c.jar)", R"(b\c.jar)"},
        {"http://a.example/", ""},
        {"", ""},
    };
    for (const auto& [url, name] : cases)
        EXPECT_EQ(J2ME_PLIX_GetJarFileName(putFile(path("/é.jad"), "MIDlet-Jar-URL: " + url)),
                  name);
    EXPECT_EQ(J2ME_PLIX_GetJarFileName(QString()), "");
    EXPECT_EQ(J2ME_PLIX_GetJarFileName(path("/missing.jad")), "");
}

} // namespace
} // namespace plix::test
