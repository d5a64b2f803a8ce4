#include "frontend/package_format.h"
#include "frontend/packaged_suite.h"
#include "platform/drm/container.h"
#include "tests/frontend/frontend_test.h"
#include "tests/support/child_process.h"
#include "tests/support/tar_writer.h"
#include "tests/support/zip_writer.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtEndian>

#include <gmock/gmock.h>

#include <csignal>
#include <tuple>
#include <utility>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plix::test {
namespace {

using testing::IsEmpty;

const QByteArray kManifest = "Distribution-Package: 1.0\n"
                             "Distribution-Descriptor-Filename: chess.jad\n"
                             "Distribution-Content-Filename: chess.jar\n";

QByteArray protectedJar(int kind, const QByteArray& jar)
{
    return uqx::drm::wrap(kind, "application/java-archive", jar);
}

class PackagedSuite : public FrontendTest {
protected:
    QByteArray packageOf(const QByteArray& manifest, const QList<ZipEntry>& members) const
    {
        return zipOf(QList<ZipEntry>{{"META-INF/MANIFEST.MF", manifest}} + members);
    }

    int checkPackage(const QByteArray& bytes)
    {
        jar = jad = tmpDir = "untouched";
        return J2ME_PLIX_CheckQSDJAR(putFile(path("/diska/sent.jar"), bytes), jar, jad, tmpDir,
                                     otaSave);
    }

    QString putBundle(const QByteArray& bytes) { return putFile(path("/diska/s.j2me.tar"), bytes); }

    int extractBundle(const QString& file)
    {
        return J2ME_PLIX_Extract_J2meTar(file, jar, jad, tmpDir);
    }

    /// The archive is refused, and nothing but an empty work directory comes of it.
    void expectRefusal(const QString& file, decltype(J2ME_PLIX_Extract_QSDJar) extract)
    {
        QDir().mkpath(path("/tmp/.plixtmp"));
        const Snapshot before = snapshot();
        EXPECT_EQ(extract(file, jar, jad, tmpDir), -1);
        EXPECT_TRUE(QDir().rmdir(tmpDir));
        EXPECT_THAT(changesBetween(before, snapshot()), IsEmpty());
    }

    const SuiteFiles suite = SuiteBuilder{}.writeTo(scratch("suite"));
    const ZipEntry jarMember{"chess.jar", contentOf(suite.jar)};
    const ZipEntry jadMember{"chess.jad", contentOf(suite.jad)};
    const QList<TarEntry> bundleMembers{{"tmp/a.jar", "jar"}, {"tmp/a.jad", "jad"}};
    QString jar, jad, tmpDir;
    bool otaSave = false;
};

TEST_F(PackagedSuite, AcceptedPackageIsHandedToTheCaller)
{
    const std::pair<QByteArray, bool> cases[] = {
        {"Qono-OTA-Save: 1\n", true}, {"Qono-OTA-Save: yes\n", false}, {"", false}};
    for (const auto& [line, wantsReport] : cases) {
        dialogs().answer(Key::Left);
        otaSave = !wantsReport;
        ASSERT_EQ(checkPackage(packageOf(kManifest + line, {jarMember, jadMember})), 1);
        EXPECT_EQ(otaSave, wantsReport);
        EXPECT_TRUE(tmpDir.contains(QRegularExpression(R"(/tmp/\.plixtmp/ran\d+$)")));
        EXPECT_EQ(jar, tmpDir + "/chess.jar");
        EXPECT_EQ(contentOf(jar), jarMember.content);
        EXPECT_EQ(contentOf(jad), jadMember.content);
    }
    EXPECT_EQ(workDirectories().size(), 3);
}

TEST_F(PackagedSuite, OtherFilesAndDeclinedPackagesLeaveNothingBehind)
{
    const QByteArray good = packageOf(kManifest, {jarMember, jadMember});
    const auto changed = [&](const char* from, const char* to) {
        return packageOf(QByteArray(kManifest).replace(from, to), {jarMember, jadMember});
    };
    const struct {
        const char* what;
        QByteArray bytes;
        int result;
        QList<Key> answers = {};
    } cases[] = {
        {"plain suite", jarMember.content, 0},
        {"protected", protectedJar(uqx::drm::Package, good), 0},
        {"forward-locked", protectedJar(uqx::drm::ForwardLocked, good), 0},
        {"other version", changed("1.0", "2.0"), 0},
        {"other descriptor", changed(".jad", ".txt"), 0},
        {"other content", changed(".jar", ".zip"), 0},
        {"damaged container", protectedJar(uqx::drm::Invalid, good), -1},
        {"no archive", "some text", -1},
        {"bad manifest", changed("Package:", "Package :"), -1},
        {"JAR under another name", changed("chess.jar", "Chess.jar"), -1},
        {"JAD under another name", changed("chess.jad", "Chess.jad"), -1},
        {"no JAR", packageOf(kManifest, {jadMember}), -1},
        {"no JAD", packageOf(kManifest, {jarMember}), -1},
        {"declined", good, 902, {Key::Right}},
        {"bad JAD", packageOf(kManifest, {jarMember, {"chess.jad", "x"}}), 902, {Key::Left}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Key key : c.answers)
            dialogs().answer(key);
        EXPECT_EQ(checkPackage(c.bytes), c.result);
        EXPECT_EQ((QStringList{jar, jad, tmpDir}), QStringList(3, "untouched"));
        EXPECT_THAT(workDirectories(), IsEmpty());
        EXPECT_EQ(contentOf(path("/diska/sent.jar")), c.bytes);
    }
}

TEST_F(PackagedSuite, ForwardLockedContentIsRefused)
{
    const ZipEntry locked{"chess.jar", protectedJar(uqx::drm::ForwardLocked, jarMember.content)};
    dialogs().answer(Key::Left);

    EXPECT_EQ(checkPackage(packageOf(kManifest + "Qono-OTA-Save: 1\n", {locked, jadMember})), -1);
    EXPECT_FALSE(otaSave);
    EXPECT_EQ(workDirectories(), QStringList{QFileInfo(tmpDir).fileName()});
}

TEST_F(PackagedSuite, DescriptorFindsItsJarIgnoringCase)
{
    const auto find = [this](const QString& url) {
        const SuiteBuilder offer{.jadAttributes = {{"MIDlet-Jar-URL", url}}};
        QString found = "untouched";
        const bool ok = J2ME_PLIX_CheckQSDJAD(offer.writeTo(path("/diska/d")).jad, found);
        return ok ? found : "none, " + found;
    };
    const QString game = putFile(path("/diska/d/GÄME.JAR"), "");
    putFile(path("/diska/d/folder.jar/file"), "");

    EXPECT_EQ(find("http://host/gäme.jar?id=1"), game);
    for (const char* url : {"folder.jar", "absent.jar", "chess"})
        EXPECT_EQ(find(url), "none, untouched") << url;
    EXPECT_EQ(find("dl/.jar"), "none, ");
    setSwitch(207, true);
    EXPECT_EQ(find("gäme.jar"), "none, untouched");
    EXPECT_TRUE(_javaJarFind(path("/diska/absent/a.jad"), "a.jar").isNull());
}

TEST_F(PackagedSuite, BundleHoldsOneJarOneDescriptorAndNothingElse)
{
    const std::pair<QList<TarEntry>, bool> cases[] = {
        {{tarDirectory("suite/"), {"suite/a.jar"}, {"suite/a.jad"}}, true},
        {{{"A.DCF"}, {"A.JAD"}}, true},
        {{{"a.jar"}}, false},
        {{{"a.jar"}, {"b.dcf"}}, false},
        {{{"a.jar"}, {"a.jad"}, {"b.jad"}}, false},
        {{{"a.jar"}, {"a.jad"}, {"readme.txt"}}, false},
        {{{"a.jar\na.jad"}}, false},
        {{tarSymlink("a.jar", "a.jad"), {"a.jad"}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(J2ME_PLIX_ConfirmFileType(putBundle(tarOf(c.first))), c.second) << &c - cases;

    EXPECT_TRUE(J2ME_PLIX_ConfirmFileType(putFile(scratch("A.J2ME.TAR"), tarOf(bundleMembers))));
    EXPECT_FALSE(J2ME_PLIX_ConfirmFileType(putFile(scratch("a.tar"), tarOf(bundleMembers))));
    EXPECT_THAT(workDirectories(), IsEmpty());
}

TEST_F(PackagedSuite, BundlesOfEveryTarFormatUnpack)
{
    const QString deep = QString(90, 'd') + "/Città \"1\"" + QString(40, 'e');
    const SuiteFiles files = SuiteBuilder{.padding = 200'000}.writeTo(scratch("tree/" + deep));
    for (const QString format : {"gnu", "ustar", "pax"}) {
        SCOPED_TRACE(qPrintable(format));
        const QString bundle = scratch("s.j2me.tar");
        outputOf({"tar", "--format=" + format, "-cf", bundle, "."}, scratch("tree"));

        ASSERT_EQ(extractBundle(bundle), 0);
        EXPECT_EQ(jad, tmpDir + '/' + deep + "/chess.jad");
        EXPECT_EQ(contentOf(jar), contentOf(files.jar));
    }
}

TEST_F(PackagedSuite, RelativeAndOddArchivePathsWork)
{
    const QString name = "-it's \"a\":\\tb";
    putFile(scratch(name + ".j2me.tar"), tarOf(bundleMembers));
    putFile(scratch(name + ".jar"), zipOf({jarMember}));
    const auto restore = qScopeGuard([old = QDir::currentPath()] { QDir::setCurrent(old); });
    QDir::setCurrent(scratch(""));

    EXPECT_EQ(extractBundle(name + ".j2me.tar"), 0);
    EXPECT_EQ(J2ME_PLIX_Extract_QSDJar(name + ".jar", jar, jad, tmpDir), 0);
    EXPECT_EQ(extractBundle(name + ".jar"), -4);
    EXPECT_EQ(J2ME_PLIX_Extract_QSDJar("absent.jar", jar, jad, tmpDir), -4);
}

TEST_F(PackagedSuite, OwnersAndSetIdBitsStayInTheBundle)
{
    const TarEntry setId{.name = "a.jar", .mode = 06755, .owner = 4321};
    ASSERT_EQ(extractBundle(putBundle(tarOf({setId}))), 0);

    struct stat status {};
    ASSERT_EQ(::stat(jar.toUtf8(), &status), 0);
    EXPECT_EQ(status.st_mode & (S_ISUID | S_ISGID), 0U);
    EXPECT_EQ(status.st_uid, ::geteuid());
}

TEST_F(PackagedSuite, HostileAndDamagedBundlesAreNotUnpacked)
{
    QList<std::pair<const char*, QByteArray>> cases{
        {"harmless link", tarOf(bundleMembers + QList{tarSymlink("tmp/link", "a.jar")})},
        {"harmless hard link", tarOf(bundleMembers + QList{tarHardLink("tmp/b", "tmp/a.jar")})},
        {"compressed", gzippedTarOf(bundleMembers)},
        {"cut in a member", tarOf(bundleMembers).first(1537)},
        {"cut between members", tarOf(bundleMembers).first(1024)},
        {"damaged header", tarOf(bundleMembers).replace("a.jad", "b.jad")},
    };
    for (const auto& [what, entries] : hostileTars("tmp", path("/diska")))
        cases.append({what, tarOf(bundleMembers + entries)});

    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        expectRefusal(putBundle(bytes), J2ME_PLIX_Extract_J2meTar);
    }
}

/// The archive without the last header of its central directory.
QByteArray withLastUnlisted(QByteArray zip)
{
    const qsizetype header = zip.lastIndexOf("PK\1\2");
    zip.remove(header, zip.lastIndexOf("PK\5\6") - header);
    qToLittleEndian(quint32(header - zip.indexOf("PK\1\2")), zip.data() + zip.size() - 10);
    return zip;
}

/// An archive whose last entry is deflated and empty, with a further entry in the stated size.
QByteArray withEntryBehindStream(const QList<ZipEntry>& entries)
{
    const QByteArray hidden = zipOf({{"hidden", "x"}});
    const QByteArray data = deflated({}) + hidden.first(hidden.indexOf("PK\1\2"));
    QByteArray zip = zipOf(entries + QList<ZipEntry>{{"a", data, false}});
    for (const qsizetype method : {zip.indexOf(data) - 23, zip.lastIndexOf("PK\1\2") + 10}) {
        zip[method] = 8;
        qToLittleEndian(quint32(0), zip.data() + method + 6);  // CRC
        qToLittleEndian(quint32(0), zip.data() + method + 14); // size
    }
    return zip;
}

TEST_F(PackagedSuite, HostileAndDamagedPackagesAreNotUnpacked)
{
    const auto with = [this](const ZipEntry& entry) {
        return zipOf({jarMember, jadMember, entry});
    };
    QByteArray twoFaced = with({"aa/planted", "x"});
    twoFaced.replace(twoFaced.indexOf("aa/planted"), 2, "..");

    const std::pair<const char*, QByteArray> cases[] = {
        {"absolute name", with({path("/diska/planted").toUtf8(), "x"})},
        {"name with ..", with({"a/../../planted", "x"})},
        {".. before a zero byte", with({QByteArray("..\0x", 4), "x"})},
        {".. in the local header only", twoFaced},
        {"link", with({"link", "/", false, S_IFLNK | 0777})},
        {"device", with({"device", "", false, S_IFCHR | 0666})},
        {"archive behind another", zipOf({{"hidden.jar", "x"}}) + with({"a", "x"})},
        {"entry missing from the directory", withLastUnlisted(with({"hidden", "x"}))},
        {"entry behind a stream's end", withEntryBehindStream({jarMember, jadMember})},
        {"damaged content", with({"a", "intact", false}).replace("intact", "broken")},
        {"cut", with({"a", "x"}).chopped(30)},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        expectRefusal(putFile(path("/diska/sent.jar"), bytes), J2ME_PLIX_Extract_QSDJar);
    }
}

TEST_F(PackagedSuite, PackagesAndBundlesUnpackOnlyWithinBounds)
{
    const QByteArray half(kMaxPackageBytes / 2 + 1, '\0');
    QList<ZipEntry> crowd{jarMember, jadMember};
    QList<TarEntry> crowdedBundle = bundleMembers;
    while (crowd.size() <= kMaxPackageEntries) {
        crowd.append({"f" + QByteArray::number(crowd.size()), "x"});
        crowdedBundle.append(tarDirectory("tmp/d" + QByteArray::number(crowdedBundle.size())));
    }

    // A few kilobytes that would inflate to more than the bound.
    expectRefusal(
        putFile(path("/diska/sent.jar"), zipOf({jarMember, jadMember, {"a", half}, {"b", half}})),
        J2ME_PLIX_Extract_QSDJar);
    expectRefusal(putFile(path("/diska/sent.jar"), zipOf(crowd)), J2ME_PLIX_Extract_QSDJar);
    expectRefusal(putBundle(tarOf(crowdedBundle)), J2ME_PLIX_Extract_J2meTar);
    expectRefusal(putBundle(tarOf(bundleMembers + QList<TarEntry>{{"tmp/a", half + half}})),
                  J2ME_PLIX_Extract_J2meTar);

    crowd.removeLast();
    crowdedBundle.removeLast();
    EXPECT_EQ(
        J2ME_PLIX_Extract_QSDJar(putFile(path("/diska/sent.jar"), zipOf(crowd)), jar, jad, tmpDir),
        0);
    EXPECT_EQ(extractBundle(putBundle(tarOf(crowdedBundle))), 0);
}

TEST_F(PackagedSuite, ToolThatFailsAfterTheJarFailsTheUnpacking)
{
    const QByteArray behindFile = "chess.jar/file";
    const QString package = putFile(scratch("sent.jar"), zipOf({jarMember, {behindFile, "x"}}));

    EXPECT_EQ(J2ME_PLIX_Extract_QSDJar(package, jar, jad, tmpDir), -1);
    EXPECT_EQ(extractBundle(putBundle(tarOf({{"chess.jar", "x"}, {behindFile, "x"}}))), -1);
}

// The JAR tool exits with 0 when a full disk cuts its last write short.
TEST_F(PackagedSuite, CutFileIsNotReportedAsUnpacked)
{
    const QString package = putFile(scratch("sent.jar"), zipOf({jadMember, jarMember}));
    replaceTool(jarTool(), R"(fastjar "$@" && truncate -s -1 chess.jar)");

    EXPECT_EQ(J2ME_PLIX_Extract_QSDJar(package, jar, jad, tmpDir), -1);
}

TEST_F(PackagedSuite, ArchiveCannotBeSwappedAfterItsCheck)
{
    const QString package = putFile(scratch("sent.jar"), zipOf({jarMember}));
    const QString other = putFile(scratch("other.jar"), zipOf({jarMember, {"unchecked", "x"}}));
    replaceTool(jarTool(), QString(R"(cp '%1' '%2' && fastjar "$@")").arg(other, package).toUtf8());

    EXPECT_EQ(J2ME_PLIX_Extract_QSDJar(package, jar, jad, tmpDir), 0);
    EXPECT_EQ(snapshotOf(tmpDir).keys(), QStringList{"chess.jar"});
}

TEST_F(PackagedSuite, NobodyElseCanSwapAWorkDirectoryOrItsFiles)
{
    // Open to all and, where the test may give it away, someone else's.
    const QString parent = path("/tmp/.plixtmp");
    outputOf({"mkdir", "-m777", parent});
    std::ignore = ::chown(parent.toUtf8(), 4321, 4321);

    ASSERT_EQ(extractBundle(putBundle(tarOf(bundleMembers))), 0);
    EXPECT_EQ(outputOf({"stat", "-c%a %u", parent, tmpDir}),
              QString("1777 %1\n755 %1\n").arg(::geteuid()).toUtf8());
}

TEST_F(PackagedSuite, WorkDirectoryIsNeverMadeThroughALink)
{
    QDir().mkpath(scratch("target"));
    ASSERT_TRUE(QFile::link(scratch("target"), path("/tmp/.plixtmp")));

    EXPECT_EQ(extractBundle(putBundle(tarOf(bundleMembers))), -2);
    EXPECT_THAT(snapshotOf(scratch("target")), IsEmpty());
}

/// Other programs of the phone, each a copy of this process held up while its JAR tool unpacks a
/// hand-over package in its work directory.
class ProgramsUnpacking {
public:
    /// Keeps its notes in `folder`.
    explicit ProgramsUnpacking(const QString& folder)
        : m_held(putFile(folder + "/held", "")), m_started(putFile(folder + "/started", "")),
          m_package(putFile(folder + "/sent.jar", zipOf({{"chess.jar", "jar"}})))
    {}
    ~ProgramsUnpacking() { finish(); }
    Q_DISABLE_COPY_MOVE(ProgramsUnpacking)

    /// What the JAR tool does for them: it says where it works, and waits.
    [[nodiscard]] QByteArray jarTool() const
    {
        return QString(R"(pwd >> '%1'; while [ -e '%2' ]; do sleep 0.01; done)")
            .arg(m_started, m_held)
            .toUtf8();
    }

    /// Starts one, and returns the name of its work directory once it works there.
    QString start()
    {
        QThreadPool::globalInstance()->waitForDone();
        const pid_t program = ::fork();
        if (program == 0) {
            QString jar, jad, tmpDir;
            ::_exit(J2ME_PLIX_Extract_QSDJar(m_package, jar, jad, tmpDir) == 0 ? 0 : 1);
        }
        m_programs.append(program);
        // However long it takes: one that fails before it gets there ends.
        const qsizetype started = workDirectories().size() + 1;
        while (workDirectories().size() < started && !hasEnded(program))
            ::usleep(1000);
        return workDirectories().value(started - 1);
    }

    /// Kills the last one started, as a power cut would, in the middle of its work.
    void killLast()
    {
        ::kill(m_programs.last(), SIGKILL);
        ::waitpid(m_programs.takeLast(), nullptr, 0);
    }

    /// Lets the rest finish, each leaving behind the work directory that it was handed.
    void finish()
    {
        QFile::remove(m_held);
        for (const pid_t program : std::exchange(m_programs, {}))
            ::waitpid(program, nullptr, 0);
    }

private:
    [[nodiscard]] QStringList workDirectories() const
    {
        return QString(contentOf(m_started))
            .split('\n', Qt::SkipEmptyParts)
            .replaceInStrings(QRegularExpression(".*/"), "");
    }

    QString m_held;
    QString m_started;
    QString m_package;
    QList<pid_t> m_programs;
};

TEST_F(PackagedSuite, ANewWorkDirectoryTakesWhatEndedProgramsLeftButNothingInUse)
{
    const QString bundle = putBundle(tarOf(bundleMembers));
    ASSERT_EQ(extractBundle(bundle), 0);
    const QString handedToUs = QFileInfo(tmpDir).fileName();
    ProgramsUnpacking others(scratch("others"));
    replaceTool(jarTool(), others.jarTool());
    const QString working = others.start();
    const QString killed = others.start();
    others.killLast();
    // Another user's directory is theirs, and a link is followed nowhere.
    const QString parent = path("/tmp/.plixtmp/");
    ASSERT_TRUE(QDir().mkdir(parent + "ran42"));
    ASSERT_EQ(::chown(qUtf8Printable(parent + "ran42"), 4321, 4321), 0);
    ASSERT_TRUE(QFile::link(scratch("."), parent + "ran43"));
    const QStringList kept{handedToUs, working, "ran42", "ran43"};
    ASSERT_THAT(workDirectories(), testing::IsSupersetOf(kept + QStringList{killed}));

    ASSERT_EQ(extractBundle(bundle), 0);
    EXPECT_THAT(workDirectories(), testing::IsSupersetOf(kept));
    EXPECT_THAT(workDirectories(), testing::Not(testing::Contains(killed)));

    others.finish();
    ASSERT_EQ(extractBundle(bundle), 0);
    EXPECT_THAT(workDirectories(),
                testing::IsSupersetOf(QStringList{handedToUs, "ran42", "ran43"}));
    EXPECT_THAT(workDirectories(), testing::Not(testing::Contains(working)));
    EXPECT_EQ(workDirectories().size(), 5) << "those handed to us, and the other user's";
}

} // namespace
} // namespace plix::test
