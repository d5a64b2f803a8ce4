#include "package/drm_file.h"
#include "package/jar_reader.h"
#include "package/limits.h"
#include "package/midlet_suite.h"
#include "package/suite_properties.h"
#include "platform/drm/container.h"
#include "security/digest.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/suite_builder.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using namespace plix::test;

using plix::kMaxDescriptorBytes;

namespace {

using Properties = J2ME_PLIX_SuiteProperties;
using Attributes = QMap<QString, QString>;

struct Descriptor : Properties {
    explicit Descriptor(const QString& text) : status(parseJadContent(text)) {}
    int status;
};

struct Manifest : Properties {
    explicit Manifest(const QString& text) : status(parseManifestContent(text)) {}
    int status;
};

TEST(SuiteProperties, PutsEachTextIntoItsMember)
{
    enum Kind { Counts, DoesNotCount, StaysInMap };
    const struct {
        QString key;
        QString Properties::*member;
        Kind kind = Counts;
    } attributes[] = {
        {"MIDlet-Name", &Properties::name},
        {"MIDlet-Version", &Properties::version},
        {"MIDlet-Vendor", &Properties::vendor},
        {"MIDlet-Jar-URL", &Properties::jarUrl},
        {"MicroEdition-Profile", &Properties::profile},
        {"MicroEdition-Configuration", &Properties::configuration},
        {"MIDlet-Description", &Properties::description},
        {"MIDlet-Icon", &Properties::icon},
        {"MIDlet-Info-URL", &Properties::infoUrl},
        {"MIDlet-Permissions", &Properties::permissions},
        {"MIDlet-Permissions-Opt", &Properties::permissionsOpt},
        {"MIDlet-Install-Notify", &Properties::installNotify},
        {"MIDlet-Delete-Notify", &Properties::deleteNotify},
        {"MIDlet-Delete-Confirm", &Properties::deleteConfirm},
        {"MIDlet-Jar-RSA-SHA1", &Properties::jarRsaSha1},
        {"Qon-NEXT_URL", &Properties::nextUrl},
        {"Qon-Data-Network", &Properties::dataNetwork},
        {"Oma-Drm-Delivery-Notify", &Properties::drmDeliveryNotify, DoesNotCount},
        {"Qon-Midlet-URL", &Properties::midletUrl, DoesNotCount},
        {"Distribution-Package", &Properties::distributionPackage, StaysInMap},
        {"Distribution-Descriptor-Filename", &Properties::distributionDescriptor, StaysInMap},
        {"Distribution-Content-Filename", &Properties::distributionContent, StaysInMap},
        {"Qono-OTA-Save", &Properties::otaSave, StaysInMap},
    };
    for (const auto& [key, member, kind] : attributes) {
        SCOPED_TRACE(key.toStdString());
        const Descriptor jad(key + ": first\r\n\r\n" + key + ":\t a:\tb ");
        EXPECT_EQ(jad.*member, "a:\tb");
        EXPECT_EQ(jad.isEmpty(), kind == DoesNotCount);
        EXPECT_EQ(jad.attributes.contains(key), kind == StaysInMap);
        EXPECT_TRUE((Descriptor(key.toLower() + ": x").*member).isNull());
    }
}

TEST(SuiteProperties, KeepsBytesAndTellsNothingFromBlanks)
{
    const Descriptor jad(asByteText("MIDlet-Name: Città\nQon-Data-Network: Città\nClé: Å\n"
                                    "MIDlet-Icon:\r\nMIDlet-Vendor: \n"));
    EXPECT_EQ(jad.name, asByteText("Città"));
    EXPECT_EQ(jad.dataNetwork, "Città");
    EXPECT_EQ(jad.attributes, Attributes({{asByteText("Clé"), asByteText("Å")}}));
    EXPECT_TRUE(jad.icon.isNull());
    EXPECT_TRUE(jad.vendor.isEmpty() && !jad.vendor.isNull());
    EXPECT_EQ(Manifest("MIDlet-Jar-URL: a.jar").jarUrl, "");
}

TEST(SuiteProperties, ReadsNumbersEachByItsOwnRule)
{
    using Outcome = std::pair<int, int>; // status and value
    const struct {
        QString line;
        int Properties::*member;
        Outcome inJad;
        Outcome inManifest = inJad;
    } cases[] = {
        {"MIDlet-Jar-Size: +012 ", &Properties::jarSize, {0, 12}, {0, 0}},
        {"MIDlet-Jar-Size: 12\nMIDlet-Jar-Size: 12k", &Properties::jarSize, {906, 0}, {0, 0}},
        {"MIDlet-Jar-Size: 2147483648", &Properties::jarSize, {906, 0}, {0, 0}},
        {"DRM-File-Size: 1\nOma-Drm-Package-Size: 2", &Properties::drmFileSize, {0, 2}, {0, 0}},
        {"DRM-File-Size:", &Properties::drmFileSize, {906, 0}, {0, 0}},
        {"MIDlet-Data-Size: -5", &Properties::dataSize, {0, -5}},
        {"MIDlet-Data-Size: 0x10", &Properties::dataSize, {906, 0}},
        {"MIDlet-Data-Size: 5\u00a0", &Properties::dataSize, {906, 0}},
        {"Qon-Program-Space-Requirement: much", &Properties::programSpace, {0, -1}},
        {"Qon-Data-Space-Requirement: 7", &Properties::dataSpace, {0, 7}},
        {"Qon-JavaVM-Heapsize: 4M", &Properties::heapSize, {0, 4}},
        {"Qon-JavaVM-Heapsize: 4 m", &Properties::heapSize, {0, 4}},
        {"Qon-JavaVM-Heapsize: 44", &Properties::heapSize, {0, 0}},
        {"Qon-JavaVM-Heapsize: xM", &Properties::heapSize, {0, 0}},
    };
    for (const auto& [line, member, inJad, inManifest] : cases) {
        const Descriptor jad(line);
        const Manifest manifest(line);
        EXPECT_EQ(Outcome(jad.status, jad.*member), inJad) << qPrintable(line);
        EXPECT_EQ(Outcome(manifest.status, manifest.*member), inManifest) << qPrintable(line);
        EXPECT_EQ(jad.isEmpty(), jad.*member == 0 || member == &Properties::drmFileSize)
            << qPrintable(line);
    }
    EXPECT_TRUE(Descriptor("Qon-AutoLaunch: True").autoLaunch);
    EXPECT_FALSE(Descriptor("Qon-AutoLaunch: true").autoLaunch);
}

TEST(SuiteProperties, StopsAtABadLineAndKeepsWhatCameBefore)
{
    const struct {
        QString line;
        int inJad;
        int inManifest;
    } cases[] = {
        {"no colon", 906, 906},   {": value", 906, 906},  {"Key : value", 906, 907},
        {"a/b: value", 906, 907}, {"a.b: value", 0, 907}, {"_a: value", 0, 907},
        {"1a_-: value", 0, 0},    {"é: value", 0, 907},   {"Key: a\rb", 906, 0},
        {"Key: a\x7f", 906, 0},   {"Key: €", 906, 907},   {QString("Key: a") + QChar(0), 906, 907},
    };
    for (const auto& [line, inJad, inManifest] : cases) {
        SCOPED_TRACE(line.toStdString());
        const QString text = "MIDlet-Name: before\n" + line + "\nMIDlet-Vendor: after";
        const Descriptor jad(text);
        EXPECT_EQ(jad.status, inJad);
        EXPECT_EQ(jad.name, "before");
        EXPECT_EQ(jad.vendor.isNull(), inJad != 0);
        EXPECT_EQ(Manifest(text).status, inManifest);
    }
}

TEST(SuiteProperties, JoinsContinuationLinesOnlyInAManifest)
{
    const QString text = "\r\nA: one\r\n  two \r\n three\r\n\r\n B: own\n line";
    EXPECT_EQ(Manifest(text).attributes, Attributes({{"A", "onetwothree"}, {"B", "ownline"}}));
    EXPECT_EQ(Descriptor(text).status, 906);
    EXPECT_EQ(Manifest("\n A: first").status, 907);
    EXPECT_EQ(Manifest("A: one\n\ttwo").status, 906);
}

TEST(SuiteProperties, SplitsMidletEntries)
{
    const std::pair<QString, QStringList> cases[] = {
        {"Chess , /i.png , a.B, c", {"Chess ", "/i.png ", "a.B, c"}},
        {"Chess,,a.B", {"Chess", "", "a.B"}},
        {"Chess, a.B", {"Chess", "a.B", "a.B"}},
        {"a.B", {"a.B", "a.B", "a.B"}},
    };
    for (const auto& [value, fields] : cases) {
        const J2ME_PLIX_MidletInfo midlet = Descriptor("MIDlet-1: " + value).midlets.value(0);
        EXPECT_EQ(QStringList({midlet.name, midlet.icon, midlet.className}), fields);
    }
    for (const QString line : {"MIDlet-1: ,i,a.B", "MIDlet-1: Chess,i, ", "MIDlet-1:"}) {
        EXPECT_EQ(Descriptor(line).status, 906);
        EXPECT_EQ(Manifest(line).status, 906);
    }
}

TEST(SuiteProperties, TakesNumberedAttributesUpToTheFirstGap)
{
    const Descriptor jad("MIDlet-2: B\nMIDlet-1: A\nMIDlet-4: D\nMIDlet-03: C\n"
                         "MIDlet-Push-1: p, A, *\nMIDlet-Push-3: q\n"
                         "MIDlet-Certificate-2-1: z\nMIDlet-Certificate-1-2: %1\n"
                         "MIDlet-Certificate-1-1: x\nMIDlet-Certificate-4-1: w\n");
    ASSERT_EQ(jad.midletCount, 2);
    EXPECT_EQ(jad.midlets[1].name, "B");
    EXPECT_EQ(jad.pushCount, 1);
    EXPECT_EQ(jad.pushes, QStringList("p, A, *"));
    EXPECT_EQ(jad.certificateCount, 3);
    EXPECT_EQ(jad.certificates, QStringList({"1-1: x", "1-2: %1", "2-1: z"}));
    EXPECT_EQ(jad.attributes.keys(),
              QStringList({"MIDlet-03", "MIDlet-4", "MIDlet-Certificate-4-1", "MIDlet-Push-3"}));
}

TEST(SuiteProperties, ChoosesTheRulesByTheFileName)
{
    const QTemporaryDir directory;
    const auto statusOf = [&](const QString& name) {
        return Properties().parseFile(putFile(directory.filePath(name), "a b: c"));
    };
    EXPECT_EQ(statusOf("a.jad"), 906);
    EXPECT_EQ(statusOf("old-manifest.mf"), 907);
    EXPECT_EQ(statusOf("a.JAD"), -4);
    EXPECT_EQ(Properties().parseFile(directory.filePath("missing.jad")), -2);
    ASSERT_TRUE(QDir(directory.path()).mkdir("directory.jad"));
    EXPECT_EQ(Properties().parseFile(directory.filePath("directory.jad")), -2);

    const QString name = QString("Città").repeated(2000);
    const QByteArray wrapped = uqx::drm::wrap(3, "text/plain", "MIDlet-Name: " + name.toUtf8());
    Properties jad;
    EXPECT_EQ(jad.parseFile(putFile(directory.filePath("città.jad"), wrapped)), 0);
    EXPECT_EQ(jad.name, asByteText(name));
}

TEST(SuiteProperties, ParsesNoFileBeyondTheLimit)
{
    const QTemporaryDir directory;
    const auto statusOf = [&](const QString& name, qint64 size) {
        const QByteArray line = "MIDlet-Name: Chess\n";
        const QString path =
            putFile(directory.filePath(name),
                    line.repeated(size / line.size()) + QByteArray(size % line.size(), '\n'));
        return runInChild([&] { return Properties().parseFile(path); });
    };
    const ChildRun small = statusOf("small.jad", 100);
    EXPECT_EQ(small.result, 0);

    const struct {
        const char* name;
        qint64 size;
        int status;
    } cases[] = {{"a.jad", kMaxDescriptorBytes, 0},
                 {"a.jad", kMaxDescriptorBytes + 1, 906},
                 {"META-INF/MANIFEST.MF", kMaxDescriptorBytes, 0},
                 {"META-INF/MANIFEST.MF", kMaxDescriptorBytes + 1, 907}};
    for (const auto& [name, size, status] : cases)
        EXPECT_EQ(statusOf(name, size).result, status) << name << ' ' << size;

    const ChildRun huge = statusOf("huge.jad", 50 << 20);
    EXPECT_EQ(huge.result, 906);
    EXPECT_LT(huge.grownBytes - small.grownBytes, 4 << 20) << "it is not read";
}

TEST(MidletSuite, HasTheAttributesOfTheFilesThatItCanOpen)
{
    const QTemporaryDir directory;
    const QString name = QString("Città à la carte ").repeated(20) + "à";
    const auto [jar, jad] = SuiteBuilder{.name = name}.writeTo(directory.filePath("città"));

    const J2ME_PLIX_MidletSuite suite(jar, jad);
    ASSERT_EQ(suite.validateSuite(), 0);
    EXPECT_EQ(suite.getJarProps()->name, asByteText(name));
    EXPECT_EQ(suite.getJadProps()->jarUrl, "chess.jar");

    EXPECT_FALSE(J2ME_PLIX_MidletSuite(jar, "").getJadProps());
    EXPECT_FALSE(J2ME_PLIX_MidletSuite("", jad).getJarProps());
    EXPECT_FALSE(J2ME_PLIX_MidletSuite(jad, jad).getJarProps());
    EXPECT_EQ(J2ME_PLIX_MidletSuite().validateSuite(), 907);
    EXPECT_EQ(J2ME_PLIX_MidletSuite(jar, jad + ".missing.jad").validateSuite(), 906);

    putFile(jar, zipOf({{"no manifest"}}));
    EXPECT_TRUE(J2ME_PLIX_MidletSuite(jar, "").getJarProps()->isEmpty());
}

TEST(MidletSuite, NeitherReadsNorWaitsForAFifoOrADevice)
{
    // A memory card's records may name either as a suite's JAR or descriptor.
    const QTemporaryDir directory;
    const QString fifo = directory.filePath("pipe.jad");
    const QString device = directory.filePath("zero.jad");
    ASSERT_EQ(::mkfifo(fifo.toUtf8(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", device));
    const struct {
        const char* reader;
        bool (*refuses)(const QString& path);
    } readers[] = {
        {"suite",
         [](const QString& path) { return !J2ME_PLIX_MidletSuite(path, {}).getJarProps(); }},
        {"descriptor", [](const QString& path) { return Properties().parseFile(path) != 0; }},
        {"JAR length", [](const QString& path) { return JAR_fileLength(path.toUtf8()) == -1; }},
        {"digest",
         [](const QString& path) {
             std::unique_ptr<J2ME_SEC_String> digest;
             return J2ME_SEC_SHA1(digest, path.toUtf8(), nullptr, 0) != 0 && !digest;
         }},
        {"size", [](const QString& path) { return J2ME_PLIX_DRMFile(path).size() == 0; }},
    };
    for (const auto& [reader, refuses] : readers) {
        for (const QString& path : {fifo, device}) {
            const ChildRun run = runInChild([&] {
                ::alarm(10); // a reader that waits is ended, and fails
                return refuses(path) ? 1 : 0;
            });
            EXPECT_EQ(run.result, 1) << reader << " of " << path.toStdString();
        }
    }
}

TEST(MidletSuite, ReportsTheFirstBrokenRule)
{
    const QString profile = "MicroEdition-Profile";
    const QString configuration = "MicroEdition-Configuration";
    const QList<ZipEntry> badClass = {{"Bad.class", "text"}};
    QList<std::pair<SuiteBuilder, int>> cases = {
        {{.withJad = false}, 0},
        {{.notInJad = {profile, "MIDlet-1"}, .notInManifest = {configuration}}, 0},
        {{.name = ""}, 0},
        {{.jadAttributes = {{"Zz bad line", "after all that counts"}}}, 0},
        {{.manifestAttributes = {{"Padding", QString(10240, 'x')}}}, 907},
        {{.notInJad = {"MIDlet-Jar-URL"}}, 906},
        {{.notInJad = {"MIDlet-Jar-Size"}}, 906},
        {{.jadAttributes = {{"MIDlet-Jar-Size", "1"}, {"MIDlet-Name", "Other"}}}, 904},
        {{.version = "1.0", .jadAttributes = {{"MIDlet-Version", "1.0.0"}}}, 905},
        {{.entries = badClass}, 907},
    };
    for (const QString key : {"MIDlet-Name", "MIDlet-Vendor", "MIDlet-Version"}) {
        cases += {{.notInJad = {key}, .notInManifest = {key}}, 907};
        cases += {{.notInJad = {key}}, 906};
        cases += {{.jadAttributes = {{key, "chess"}}, .entries = badClass}, 905};
    }
    for (const QString& key : {profile, configuration, QString("MIDlet-1")}) {
        cases += {{.notInManifest = {key}}, 0};
        cases += {{.notInJad = {key}, .notInManifest = {key}}, 907};
        cases += {{.notInManifest = {key}, .withJad = false}, 907};
    }

    const QTemporaryDir directory;
    for (qsizetype row = 0; row < cases.size(); ++row) {
        const auto [jar, jad] = cases[row].first.writeTo(directory.path());
        EXPECT_EQ(J2ME_PLIX_MidletSuite(jar, jad).validateSuite(), cases[row].second) << row;
    }
}

} // namespace
