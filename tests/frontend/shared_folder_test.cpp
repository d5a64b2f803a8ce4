// Folders that every program of the phone may write: JAMInfo, a suite's home and its "Files".
// What another user plants there must not lead the library to read or write anything else.

#include "engine/removal.h"
#include "frontend/hand_over.h"
#include "frontend/packaged_suite.h"
#include "frontend/post_list.h"
#include "storage/file_utils.h"
#include "storage/suite_index.h"
#include "tests/frontend/frontend_test.h"
#include "tests/support/child_process.h"

#include <gmock/gmock.h>

#include <csignal>
#include <tuple>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

    /// A download in place of the last one. A failed install may have put back a link that was
    /// planted in the suite's directory, and the test must not write through it itself.
    [[nodiscard]] SuiteFiles freshDownload(const SuiteBuilder& suite) const
    {
        for (const char* file : {"/diska/downloads/chess.jar", "/diska/downloads/chess.jad"})
            QFile::remove(path(file));
        return download(suite);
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

/// Another program of the phone, running as another user, that keeps putting links to `victim` at
/// the given names until it is stopped or has planted `maxPlants` of them.
class LinkPlanter {
public:
    static constexpr uid_t kUser = 1234;

    /// Plants for as long as this object lives, whatever the speed of the machine.
    LinkPlanter(const QString& victim, const QStringList& names)
        : m_paths(pathsOf(names)), m_target(victim.toUtf8()),
          m_planter(kUser, [this, parent = ::getpid()] { plant(parent); })
    {}

    [[nodiscard]] bool isRunning() const { return m_planter.isRunning(); }

private:
    static QByteArrayList pathsOf(const QStringList& names)
    {
        QByteArrayList paths;
        for (const QString& name : names)
            paths.append(name.toUtf8());
        return paths;
    }

    /// Ends by itself only once the test is gone, such as after a crash.
    void plant(pid_t parent) const
    {
        while (::getppid() == parent) {
            for (const QByteArray& path : m_paths) {
                ::unlink(path.constData());
                std::ignore = ::symlink(m_target.constData(), path.constData());
            }
        }
    }

    QByteArrayList m_paths;
    QByteArray m_target;
    ProgramOfAnotherUser m_planter;
};

TEST_F(SharedFolder, LinksPlantedMeanwhileNeverLeadRootToWriteElsewhere)
{
    SKIP_UNLESS_ROOT();
    constexpr int kRounds = 40;

    const QString victim = putFile(scratch("victim"), "root's own");
    ASSERT_EQ(::chmod(victim.toUtf8().constData(), 0600), 0);
    const struct stat victimBefore = statOf(victim);
    const int id = install(download({.jadAttributes = {{"MIDlet-Delete-Notify", "http://a/"}}}));
    const QString home = J2ME_PLIX_GetSuiteHome(id);
    QString out;
    ASSERT_EQ(J2ME_JAM_Compress(id, out), 0); // opens "Files" to everyone
    letOthersThrough(home + "/Files");
    letOthersThrough(jamInfo("index"));

    QStringList names;
    for (const char* name : {"chess.j2me.tar", "chess.jad", "chess.dcf"})
        names << home + "/Files/" + name;
    for (const char* name : {"deletenotifylist", "qsdPostlist", ".installingid", ".updatingid"})
        names << jamInfo(name);
    names << home + "/rms/planted";

    const LinkPlanter planter(victim, names);
    ASSERT_TRUE(planter.isRunning());
    for (int rounds = 1; rounds <= kRounds; ++rounds) {
        J2ME_JAM_Compress(id, out);
        if (J2ME_JAM_ToQSDJar(id, out) == 0)
            J2ME_PLIX_RmRf(QFileInfo(QFileInfo(out).path()).path());
        const Outcome other = tryInstall(freshDownload({.name = "Go"}));
        if (other.status == 900)
            J2ME_PLIX_Deinstall(other.id, 0);
        // From the phone the files are moved into the suite, from elsewhere they are copied.
        tryInstall(freshDownload({.version = "1.0." + QString::number(rounds)}));
        tryInstall(SuiteBuilder{.version = "1.1." + QString::number(rounds)}.writeTo(
            scratch("elsewhere" + QString::number(rounds))));
        QList<int> statuses;
        QList<QString> urls;
        J2ME_JAM_GetQSDPost(statuses, urls, false);
    }

    EXPECT_EQ(contentOf(victim), "root's own");
    const struct stat victimAfter = statOf(victim);
    EXPECT_EQ(victimAfter.st_mode, victimBefore.st_mode);
    EXPECT_EQ(victimAfter.st_uid, victimBefore.st_uid);
    EXPECT_EQ(victimAfter.st_mtim.tv_nsec, victimBefore.st_mtim.tv_nsec);
}

} // namespace
} // namespace plix::test
