#include "frontend/hand_over.h"
#include "frontend/packaged_suite.h"
#include "frontend/post_list.h"
#include "platform/drm/container.h"
#include "storage/pick_up.h"
#include "storage/suite_index.h"
#include "storage/suite_queries.h"
#include "tests/frontend/frontend_test.h"
#include "tests/support/child_process.h"

#include <QScopeGuard>

#include <gmock/gmock.h>

namespace plix::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

QByteArray manifestFor(const QString& name, const QString& extension, int otaSave)
{
    return QString("Distribution-Package: 1.0\nDistribution-Descriptor-Filename: %1.jad\n"
                   "Distribution-Content-Filename: %1%2\nQono-OTA-Save: %3\n\n")
        .arg(name, extension, QString::number(otaSave))
        .toUtf8();
}

QByteArray manifestOf(const QString& package)
{
    return outputOf({"unzip", "-p", package, "META-INF/MANIFEST.MF"});
}

class HandOver : public FrontendTest {
protected:
    HandOver() { dialogs().acceptAll(); }

    /// The suite with its JAR in a container, under the name that an install gives such a file.
    SuiteFiles writeProtected(const SuiteBuilder& builder, int kind = uqx::drm::Package)
    {
        const auto [jar, jad] = builder.writeTo(path("/diska/new"));
        const QByteArray wrapped = uqx::drm::wrap(kind, "application/java-archive", contentOf(jar));
        return {putFile(jar.chopped(4) + ".drm.jar", wrapped), jad};
    }

    static SuiteFiles receivePackage(const QString& package)
    {
        SuiteFiles files;
        QString tmpDir;
        bool otaSave = false;
        EXPECT_EQ(J2ME_PLIX_CheckQSDJAR(package, files.jar, files.jad, tmpDir, otaSave), 1);
        return files;
    }

    /// Installs the files on the current phone, and checks what has arrived.
    static void expectInstalls(const SuiteFiles& files, const QString& name,
                               const QByteArray& bytes)
    {
        QString prepared;
        ASSERT_EQ(J2ME_PLIX_ProcessJarBeforeInstall(files.jar, prepared), 0);
        const int id = install({prepared, files.jad});

        QString jad, jar, installedName;
        int size = 0;
        ASSERT_EQ(J2ME_PLIX_GetInstalledSuiteInformation(id, size, jad, jar, installedName), 0);
        EXPECT_EQ(QString::fromUtf8(installedName.toLatin1()), name);
        EXPECT_EQ(contentOf(QString::fromUtf8(jar.toLatin1())), bytes);
    }

    [[nodiscard]] QString factoryArea() const
    {
        return path("/usr/data_resource/preloadapps/javaapps");
    }

    QString out = "untouched";
    QString workDir = "untouched";
};

TEST_F(HandOver, PackageOfAnInstalledSuiteInstallsOnAnotherPhone)
{
    const QString name = "Città \"d'oro\"";
    const SuiteFiles suite = SuiteBuilder{.name = name, .baseName = "é"}.writeTo(path("/diska/a"));
    const QByteArray jar = contentOf(suite.jar);
    const QByteArray jad = contentOf(suite.jad);

    ASSERT_EQ(J2ME_PLIX_ToQSDJar(install(suite), out), 0);
    const QString work = path("/tmp/.plixtmp/") + workDirectories().value(0);
    EXPECT_EQ(out, work + "/qsd/" + name + ".jar");
    EXPECT_THAT(snapshotOf(work).keys(), ElementsAre("qsd", "qsd/" + name + ".jar"));
    EXPECT_EQ(outputOf({"stat", "-c%a", out}), "777\n");
    EXPECT_EQ(outputOf({"unzip", "-p", out}), manifestFor(name, ".jar", 0) + jar + jad);
    EXPECT_TRUE(contentOf(out).contains(jad)) << "members are stored";

    usePhone("téléphone");
    expectInstalls(receivePackage(out), name, jar);
}

TEST_F(HandOver, BundleOfAnInstalledSuiteInstallsOnAnotherPhone)
{
    const QString base = "-città\\t 1";
    const SuiteFiles suite =
        SuiteBuilder{.name = "Città", .baseName = base}.writeTo(path("/diska"));
    const QByteArray jar = contentOf(suite.jar);
    const int id = install(suite);
    const QString bundle = J2ME_PLIX_GetSuiteHome(id) + "/Files/" + base + ".j2me.tar";
    const QString namesake = putFile(path("/tmp/" + base + ".jar"), "someone else's");
    ASSERT_TRUE(QFile::link(namesake, bundle));

    ASSERT_EQ(J2ME_JAM_Compress(id, out), 0);
    EXPECT_EQ(out, bundle);
    EXPECT_EQ(outputOf({"tar", "--quoting-style=literal", "-tf", out}),
              QString("tmp/%1.jar\ntmp/%1.jad\n").arg(base).toUtf8());
    EXPECT_EQ(contentOf(namesake), "someone else's");
    EXPECT_THAT(workDirectories(), IsEmpty());

    usePhone("second");
    EXPECT_TRUE(J2ME_PLIX_ConfirmFileType(out));
    SuiteFiles received;
    ASSERT_EQ(J2ME_PLIX_Extract_J2meTar(out, received.jar, received.jad, workDir), 0);
    expectInstalls(received, "Città", jar);

    EXPECT_EQ(J2ME_JAM_DeleteFile(out), 0);
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(J2ME_JAM_DeleteFile(out), 0);
    EXPECT_EQ(J2ME_JAM_DeleteFile(workDir), -1) << "a directory";
}

// A bundle made again takes the place of the one before: once it is deleted, the suite's folder
// holds what the install left there, and no copy of either bundle.
TEST_F(HandOver, ABundleMadeAgainLeavesNothingOfTheOneBeforeOnceDeleted)
{
    // As large as the files whose replaced copy is kept, to write the next version into.
    const SuiteFiles suite = SuiteBuilder{.padding = 64 * 1024}.writeTo(path("/diska/new"));
    const int id = install(suite);
    const QString files = J2ME_PLIX_GetSuiteHome(id) + "/Files";
    const auto entries = [&] {
        return QDir(files).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                     QDir::NoDotAndDotDot);
    };
    const QStringList installed = entries();

    for (int round = 1; round <= 3; ++round)
        ASSERT_EQ(J2ME_JAM_Compress(id, out), 0);
    EXPECT_EQ(J2ME_JAM_DeleteFile(out), 0);
    EXPECT_EQ(entries(), installed);
}

// The card's owner may swap the suite's folder for a link once the bundle is made: what root
// deletes then is nothing outside the card, and the caller hears that the bundle is still there.
TEST_F(HandOver, DeletingABundleFollowsNoLinkThatTheCardPutOnItsWay)
{
    const SuiteFiles suite = SuiteBuilder{.name = "Card"}.writeTo(path("/diska/new"));
    const int id = install(suite, AM_Global::Card1);
    ASSERT_EQ(J2ME_JAM_Compress(id, out), 0);
    const QString files = QFileInfo(out).path();
    const QString victim = putFile(scratch("root's/") + QFileInfo(out).fileName(), "root's own");
    ASSERT_TRUE(QDir(files).removeRecursively());
    ASSERT_TRUE(QFile::link(QFileInfo(victim).path(), files));

    EXPECT_EQ(J2ME_JAM_DeleteFile(out), -1);
    EXPECT_EQ(contentOf(victim), "root's own");
}

/// The JAR and the descriptor of an installed suite.
SuiteFiles filesOf(int id)
{
    const QString files = J2ME_PLIX_GetSuiteHome(id) + "/Files/";
    const QStringList jars = QDir(files).entryList({"*.jar"}, QDir::Files | QDir::System);
    const QStringList jads = QDir(files).entryList({"*.jad"}, QDir::Files);
    return {jars.isEmpty() ? QString() : files + jars.first(),
            jads.isEmpty() ? QString() : files + jads.first()};
}

// A card's owner may put a link at the JAR of a suite on the card, leading to any file of the
// phone: no package or bundle that root builds of that suite, and hands on or leaves on the card,
// holds that file.
TEST_F(HandOver, NoPackageOfACardSuiteHoldsWhatALinkAtItsJarLeadsTo)
{
    const QByteArray secret = "root's own, and no one else's";
    const QString victim = putFile(scratch("root's/secret.jar"), secret);
    ASSERT_EQ(::chmod(victim.toUtf8(), 0600), 0);
    const struct {
        const char* road;
        bool withDescriptor;
        std::function<int(int id)> build;
    } roads[] = {
        {"bundle", true, [&](int id) { return J2ME_JAM_Compress(id, out); }},
        {"package", true, [&](int id) { return J2ME_JAM_ToQSDJar(id, out); }},
        {"package of the files", true,
         [&](int id) {
             const SuiteFiles files = filesOf(id);
             return J2ME_JAM_ToQSDJar(files.jar, files.jad, out, workDir, false);
         }},
        {"lone JAR", false,
         [&](int id) { return J2ME_JAM_ToQSDJar(filesOf(id).jar, {}, out, workDir, false); }},
    };
    for (const auto& [road, withDescriptor, build] : roads) {
        SCOPED_TRACE(road);
        usePhone(road);
        SuiteFiles offered = SuiteBuilder{.name = "Card"}.writeTo(path("/diska/new"));
        if (!withDescriptor)
            offered.jad.clear();
        const int id = install(offered, AM_Global::Card1);
        const QString jar = filesOf(id).jar;
        ASSERT_TRUE(QFile::remove(jar) && QFile::link(victim, jar));

        out.clear();
        EXPECT_NE(build(id), 0);
        if (!out.isEmpty() && QFile::exists(out)) {
            EXPECT_FALSE(contentOf(out).contains(secret));
            EXPECT_FALSE(outputOf({"unzip", "-p", out}).contains(secret));
        }
        EXPECT_THAT(workDirectories(), IsEmpty());
    }
}

// Another user may write a card's folders, and swap the JAR for a link to any file of the phone and
// back while root packs it: what root packs is the file that it opened, never the one at the name
// a moment later.
TEST_F(HandOver, NoPackageOfACardSuiteHoldsWhatALinkSwappedInAtItsJarLeadsTo)
{
    SKIP_UNLESS_ROOT();
    constexpr uid_t kCardUser = 1234;
    constexpr int kRounds = 40;

    const QByteArray secret = "root's own, and no one else's";
    const QString victim = putFile(scratch("root's/secret.jar"), secret);
    ASSERT_EQ(::chmod(victim.toUtf8(), 0600), 0);
    const int id =
        install(SuiteBuilder{.name = "Card"}.writeTo(path("/diska/new")), AM_Global::Card1);
    const QString jar = filesOf(id).jar;
    const QString files = QFileInfo(jar).path();
    letOthersThrough(files);
    ASSERT_EQ(::chmod(files.toUtf8(), 0777), 0);
    const QByteArray jarPath = jar.toUtf8();
    const QByteArray own = (files + "/own").toUtf8();
    const QByteArray link = (files + "/link").toUtf8();
    const QByteArray victimPath = victim.toUtf8();
    ASSERT_EQ(::link(jarPath.constData(), own.constData()), 0);
    ASSERT_EQ(::symlink(victimPath.constData(), link.constData()), 0);
    ASSERT_EQ(::chown(jarPath.constData(), kCardUser, kCardUser), 0);
    ASSERT_EQ(::lchown(link.constData(), kCardUser, kCardUser), 0);

    const ProgramOfAnotherUser swapper(kCardUser, [&, parent = ::getpid()] {
        while (::getppid() == parent) {
            // The JAR's name holds the JAR's bytes and the link by turns.
            ::rename(own.constData(), jarPath.constData());
            ::link(jarPath.constData(), own.constData());
            ::rename(link.constData(), jarPath.constData());
            ::symlink(victimPath.constData(), link.constData());
        }
    });
    ASSERT_TRUE(swapper.isRunning());
    // A bundle and a lone JAR are copies of the file.
    const std::function<int()> builds[] = {
        [&] { return J2ME_JAM_Compress(id, out); },
        [&] { return J2ME_JAM_ToQSDJar(jar, {}, out, workDir, false); },
    };
    int packed = 0;
    for (int round = 1; round <= kRounds; ++round) {
        for (const std::function<int()>& build : builds) {
            out.clear();
            if (build() != 0 || !QFile::exists(out))
                continue;
            ++packed;
            EXPECT_FALSE(contentOf(out).contains(secret)) << "round " << round;
            QFile::remove(out);
        }
    }
    EXPECT_GT(packed, 0);
}

TEST_F(HandOver, ProtectedJarTravelsInItsContainer)
{
    const SuiteFiles suite = writeProtected({});
    const QByteArray container = contentOf(suite.jar);
    const int id = install(suite);

    ASSERT_EQ(J2ME_JAM_Compress(id, out), 0);
    EXPECT_EQ(out, J2ME_PLIX_GetSuiteHome(id) + "/Files/chess.dcf");
    EXPECT_EQ(contentOf(out), container);
    ASSERT_EQ(J2ME_JAM_ToQSDJar(id, out), 0);
    EXPECT_EQ(manifestOf(out), manifestFor("Chess", ".dcf", 0));
    EXPECT_EQ(outputOf({"unzip", "-p", out, "Chess.dcf"}), container);

    usePhone("second");
    expectInstalls(receivePackage(out), "Chess", container);
}

TEST_F(HandOver, SuiteWithoutDescriptorTravelsAlone)
{
    const SuiteFiles suite =
        SuiteBuilder{.baseName = "a.b", .withJad = false}.writeTo(scratch("s"));
    const QByteArray jar = contentOf(suite.jar);
    const int id = install(suite);

    ASSERT_EQ(J2ME_JAM_ToQSDJar(id, out), 0);
    EXPECT_TRUE(out.endsWith("/qsd/a.jar"));
    EXPECT_EQ(contentOf(out), jar);
    ASSERT_EQ(J2ME_JAM_Compress(id, out), 0);
    EXPECT_EQ(outputOf({"tar", "-tf", out}), "tmp/a.b.jar\n");
}

TEST_F(HandOver, LinkedFilesOfAFactorySuiteTravelUnlessItIsOnACard)
{
    for (const auto& [device, result] :
         {std::pair(AM_Global::Phone, 0), {AM_Global::Preload, 0}, {AM_Global::Card1, -1}}) {
        SCOPED_TRACE(device);
        const SuiteFiles files = SuiteBuilder{}.writeTo(factoryArea());
        const Outcome suite = preload(files, device);
        ASSERT_EQ(suite.status, 0);

        EXPECT_EQ(J2ME_JAM_ToQSDJar(suite.id, out), result);
        EXPECT_EQ(J2ME_JAM_Compress(suite.id, out), result);
        if (result == 0) {
            EXPECT_EQ(outputOf({"tar", "-xOf", out}), contentOf(files.jar) + contentOf(files.jad));
        }
    }
}

TEST_F(HandOver, SuiteNameBecomesOneVisibleFileName)
{
    const std::pair<QString, QString> cases[] = {
        {"../../../planted", "_._.._.._planted"},
        {"AC/DC\\Live\tNow", "AC_DC_Live_Now"},
        {"-M", "-M"},
        {"@list", "@list"},
        {"100%2 *", "100%2 *"},
    };
    for (const auto& [name, fileName] : cases) {
        SCOPED_TRACE(qPrintable(name));
        const auto [jar, jad] = SuiteBuilder{.name = name}.writeTo(scratch("s"));
        ASSERT_EQ(J2ME_JAM_ToQSDJar(jar, jad, out, workDir, false), 0);
        EXPECT_EQ(out, workDir + "/qsd/" + fileName + ".jar");
        EXPECT_EQ(manifestOf(out), manifestFor(fileName, ".jar", 0));
        EXPECT_EQ(QFileInfo(receivePackage(out).jad).fileName(), fileName + ".jad");
    }
}

TEST_F(HandOver, SuiteNameKeepsItsBytesInTheManifestAndTheMembers)
{
    const auto [jar, jad] = SuiteBuilder{.name = "Caf"}.writeTo(scratch("s"));
    putFile(jad, contentOf(jad).replace("MIDlet-Name: Caf", "MIDlet-Name: Caf\xe9/\xe3\x81"));
    // Latin-1, a separator and a cut UTF-8 sequence.
    const QByteArray fileName = "Caf\xe9_\xe3\x81";

    ASSERT_EQ(J2ME_JAM_ToQSDJar(jar, jad, out, workDir, false), 0);
    EXPECT_EQ(out, workDir + "/qsd/" + QString::fromUtf8(fileName) + ".jar");
    // unzip would show the names in another code page; the JAR tool unpacks their bytes.
    const QString unpacked = scratch("unpacked");
    QDir().mkpath(unpacked);
    outputOf({jarTool(), "-xf", out}, unpacked);
    EXPECT_EQ(outputOf({"ls", "-A", unpacked}),
              fileName + ".jad\n" + fileName + ".jar\nMETA-INF\n");
    EXPECT_EQ(outputOf({"unzip", "-p", out, "META-INF/MANIFEST.MF"}),
              "Distribution-Package: 1.0\nDistribution-Descriptor-Filename: " + fileName +
                  ".jad\nDistribution-Content-Filename: " + fileName +
                  ".jar\nQono-OTA-Save: 0\n\n");

    // The receiver hands its caller paths in UTF-8.
    usePhone("second");
    const SuiteFiles received = receivePackage(out);
    EXPECT_EQ(QFileInfo(received.jad).fileName(), QString::fromUtf8(fileName + ".jad"));
    EXPECT_EQ(contentOf(received.jad), contentOf(jad));
    EXPECT_EQ(contentOf(received.jar), contentOf(jar));
}

TEST_F(HandOver, PackageThatAsksForAReportTakesTheJarsName)
{
    const auto [jar, jad] = SuiteBuilder{.name = "game", .baseName = "game"}.writeTo(scratch("s"));

    ASSERT_EQ(J2ME_PLIX_ToQSDJar(jar, jad, out, workDir, true), 0);
    EXPECT_EQ(out, workDir + "/game.jar");
    EXPECT_EQ(manifestOf(out), manifestFor("game", ".jar", 1));
    EXPECT_THAT(snapshotOf(workDir).keys(), ElementsAre("game.jar", "qsd"));
}

TEST_F(HandOver, UnfitSuitesGiveNoPackage)
{
    const auto [jar, jad] = SuiteBuilder{}.writeTo(scratch("s"));
    const SuiteFiles cases[] = {
        {scratch("absent.jar"), jad},
        {scratch("absent.jar"), ""},
        {jar, scratch("absent.jad")},
        {putFile(scratch("chess.zip"), contentOf(jar)), jad},
        SuiteBuilder{.notInJad = {"MIDlet-Name"}}.writeTo(scratch("nameless")),
        writeProtected({}, uqx::drm::ForwardLocked),
    };
    for (const SuiteFiles& c : cases)
        EXPECT_EQ(J2ME_JAM_ToQSDJar(c.jar, c.jad, out, workDir, false), -1) << &c - cases;
    for (const int id : {-1, 500, 100000}) {
        EXPECT_EQ(J2ME_JAM_ToQSDJar(id, out), -1);
        EXPECT_EQ(J2ME_JAM_Compress(id, out), -1);
    }
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(workDir, "untouched");
    EXPECT_THAT(workDirectories(), IsEmpty());
}

TEST_F(HandOver, FailingToolLeavesNothingBehind)
{
    const int plain = install(download({}));
    const int wrapped = install(writeProtected({.name = "Go"}));
    const SuiteFiles loose = SuiteBuilder{}.writeTo(scratch("s"));
    QDir().mkpath(path("/tmp/.plixtmp"));

    const auto send = [&] { return J2ME_JAM_ToQSDJar(loose.jar, loose.jad, out, workDir, true); };
    const auto bundle = [&] { return J2ME_JAM_Compress(plain, out); };
    const auto copy = [&] { return J2ME_JAM_Compress(wrapped, out); };
    const std::pair<QString, std::function<int()>> cases[] = {
        {scratch("bin/mv"), send}, {scratch("bin/cp"), bundle}, {scratch("bin/tar"), bundle},
        {scratch("bin/cp"), copy}, {jarTool(), send},
    };
    const QByteArray searchPath = qgetenv("PATH");
    const auto restore = qScopeGuard([&] { qputenv("PATH", searchPath); });
    qputenv("PATH", scratch("bin").toUtf8() + ':' + searchPath);

    for (const auto& [tool, build] : cases) {
        SCOPED_TRACE(qPrintable(tool));
        // It does its work first, so that there is something to clean up.
        replaceTool(tool, R"(PATH=${PATH#*:}; "${0##*/}" "$@"; exit 1)");
        const Snapshot before = snapshot();

        EXPECT_EQ(build(), -1);
        EXPECT_EQ(out, "untouched");
        EXPECT_THAT(changesBetween(before, snapshot()), IsEmpty());
        QFile::remove(tool);
    }
}

// The JAR tool exits with 0 when a full disk cuts its last write short.
TEST_F(HandOver, CutPackageIsNotReportedAsBuilt)
{
    const auto [jar, jad] = SuiteBuilder{}.writeTo(scratch("s"));
    replaceTool(jarTool(), R"(fastjar "$@" && truncate -s -1 "$2")");

    EXPECT_EQ(J2ME_JAM_ToQSDJar(jar, jad, out, workDir, false), -1);
    EXPECT_THAT(workDirectories(), IsEmpty());
}

TEST_F(HandOver, ForgedRegistrySendsNoOtherFileAway)
{
    const int id = install(download({}));
    const QString home = J2ME_PLIX_GetSuiteHome(id);
    const QString own = home + "/Files/chess.jad";
    const QString secret = putFile(path("/secret.jad"), contentOf(own));
    const QString link = home + "/Files/link.jad";
    ASSERT_TRUE(QFile::link(secret, link));
    const QByteArray registry = contentOf(home + "/registry.txt");

    for (const QString& jad : {own, secret, link}) {
        SCOPED_TRACE(qPrintable(jad));
        putFile(home + "/registry.txt", QByteArray(registry).replace(own.toUtf8(), jad.toUtf8()));
        EXPECT_EQ(J2ME_JAM_Compress(id, out), jad == own ? 0 : -1);
        EXPECT_EQ(J2ME_JAM_ToQSDJar(id, out), jad == own ? 0 : -1);
    }
}

// A factory suite's home is open to everyone, and its files are links to what the phone shipped.
TEST_F(HandOver, ForgedFilesOfAFactorySuiteSendNoOtherFileAway)
{
    const Outcome suite = preload(SuiteBuilder{}.writeTo(factoryArea()));
    ASSERT_EQ(suite.status, 0);
    const QString home = J2ME_PLIX_GetSuiteHome(suite.id);
    const QString link = home + "/Files/chess.jar";
    const QString shipped = factoryArea() + "/chess.jar";
    const QString secret = putFile(scratch("secret.jar"), contentOf(shipped));
    const QString outOfArea = factoryArea() + '/' + QDir(factoryArea()).relativeFilePath(secret);
    const QByteArray registry = contentOf(home + "/registry.txt");

    const struct {
        QString jarPath;
        QString linkTarget;
        int result;
    } cases[] = {
        {link, shipped, 0},
        {secret, shipped, -1},
        {link, secret, -1},
        {link, outOfArea, -1},
    };
    for (const auto& [jarPath, linkTarget, result] : cases) {
        SCOPED_TRACE(qPrintable(jarPath + " -> " + linkTarget));
        putFile(home + "/registry.txt",
                QByteArray(registry).replace(link.toUtf8(), jarPath.toUtf8()));
        ASSERT_TRUE(QFile::remove(link) && QFile::link(linkTarget, link));
        EXPECT_EQ(J2ME_JAM_ToQSDJar(suite.id, out), result);
        EXPECT_EQ(J2ME_JAM_Compress(suite.id, out), result);
    }
}

TEST_F(HandOver, BundleIsNotWrittenWhereAForgedIndexPoints)
{
    const int id = install(download({}));
    const QString home = J2ME_PLIX_GetSuiteHome(id);
    const QString index = path("/diska/.system/java/JAMInfo/index");
    outputOf({"cp", "-r", home, scratch("elsewhere")});
    for (const QString& file : {index, scratch("elsewhere/registry.txt")})
        putFile(file, contentOf(file).replace(home.toUtf8(), scratch("elsewhere").toUtf8()));

    EXPECT_EQ(J2ME_JAM_Compress(id, out), -1);
}

TEST_F(HandOver, PostListYieldsItsValidLinesUntilItIsRemoved)
{
    const QString postList = putFile(path("/diska/.system/java/JAMInfo/qsdPostlist"),
                                     "900||http://a/?x||y\nabc||http://b\n902|| \n903\n\n"
                                     " 907 || http://c/città\r\n");
    QList<int> statuses{1};
    QList<QString> urls{"first"};

    EXPECT_EQ(J2ME_JAM_GetQSDPost(statuses, urls, false), 0);
    EXPECT_THAT(urls,
                ElementsAre("first", "http://a/?x||y", QString::fromLatin1("http://c/città")));
    EXPECT_EQ(J2ME_JAM_GetQSDPost(statuses, urls, true), 0);
    EXPECT_FALSE(QFile::exists(postList));
    EXPECT_EQ(J2ME_JAM_GetQSDPost(statuses, urls, true), -1);
    EXPECT_THAT(statuses, ElementsAre(1, 900, 907, 900, 907));
}

} // namespace
} // namespace plix::test
