// Folders that every program of the phone may write: JAMInfo, a suite's home and its "Files".
// What another user plants there must not lead the library to read or write anything else.

#include "engine/removal.h"
#include "frontend/hand_over.h"
#include "frontend/packaged_suite.h"
#include "frontend/post_list.h"
#include "storage/suite_index.h"
#include "tests/frontend/frontend_test.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace plix::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class SharedFolder : public FrontendTest {
protected:
    SharedFolder() { dialogs().acceptAll(); }

    [[nodiscard]] QString jamInfo(const QString& name) const
    {
        return path("/diska/.system/java/JAMInfo/") + name;
    }

    /// A file that only root may read, outside the phone.
    const QString secret = putFile(scratch("secret"), "900||http://secret/\n");
};

TEST_F(SharedFolder, ListsAreReadOnlyFromTheirOwnFiles)
{
    const int id = install(download({.jadAttributes = {{"MIDlet-Delete-Notify", "http://own/"}}}));
    ASSERT_EQ(J2ME_PLIX_Deinstall(id, 0), 0);
    const QString deleteList = jamInfo("deletenotifylist");
    const QString postList = jamInfo("qsdPostlist");
    const auto queuedDeletions = [this] {
        return tryInstall(download({.name = "Go"})).deleteNotifyUrls;
    };
    ASSERT_THAT(queuedDeletions(), ElementsAre("http://own/"));

    using Plant = bool (*)(const QString& target, const QString& at);
    const Plant link = [](const QString& target, const QString& at) {
        QFile::remove(at);
        return QFile::link(target, at);
    };
    const Plant fifo = [](const QString&, const QString& at) {
        QFile::remove(at);
        return ::mkfifo(at.toUtf8().constData(), 0666) == 0;
    };
    for (const Plant plant : {link, fifo}) {
        ASSERT_TRUE(plant(secret, deleteList));
        ASSERT_TRUE(plant(secret, postList));
        QList<int> statuses;
        QList<QString> urls;

        EXPECT_EQ(J2ME_JAM_GetQSDPost(statuses, urls, false), -1);
        EXPECT_THAT(urls, IsEmpty());
        EXPECT_THAT(queuedDeletions(), IsEmpty());
        QFile::remove(deleteList);
    }
    EXPECT_EQ(contentOf(secret), "900||http://secret/\n");
}

TEST_F(SharedFolder, DescriptorFindsNoLinkNamedLikeItsJar)
{
    const SuiteFiles suite = download({});
    const QString jar = suite.jar;
    ASSERT_TRUE(QFile::rename(jar, scratch("elsewhere.jar")));
    ASSERT_TRUE(QFile::link(scratch("elsewhere.jar"), jar));
    QString found = "untouched";

    EXPECT_FALSE(J2ME_PLIX_CheckQSDJAD(suite.jad, found));
    EXPECT_EQ(found, "untouched");
    EXPECT_EQ(_javaJarFind(suite.jad, "chess.jar"), QString());
}

} // namespace
} // namespace plix::test
