// Finds the last suite of a full phone index, against awk doing the same on the same file.

#include "benchmarks/comparison.h"
#include "storage/suite_index.h"
#include "tests/support/files.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace plix;
using bench::repeated;

namespace {

// Both ends count: 19999 - 500 + 1 = 19,500 suites, the number in the printed labels.
constexpr int kFirstId = 500;
constexpr int kLastId = 19999;
// Must stay the name that fullIndex() gives to kLastId, or neither side finds it.
constexpr char kLastName[] = "Game 19999";
constexpr char kVendor[] = "Example Games";

/// The home that the library gives a downloaded suite. An index that names another is not believed.
QString homeOf(int id, const QString& javaHome)
{
    return javaHome + QString::asprintf("/DownloadApps/MIDlet%05d", id);
}

QByteArray fullIndex(const QString& javaHome)
{
    QByteArray index;
    for (int id = kFirstId; id <= kLastId; ++id) {
        // The first line starts "00500||Game 00500||Example Games||1.0.2||". The home comes fifth,
        // where the awk program for identifiers looks for it.
        index += QString("%1||Game %1||%2||1.0.2||%3||DownloadApps/MIDlet%1/Files/game\n")
                     .arg(QString::asprintf("%05d", id), kVendor, homeOf(id, javaHome))
                     .toUtf8();
    }
    return index;
}

bench::Contender awk(const QString& program, const QString& index, const QByteArray& answer)
{
    return repeated([=] {
        // A bare bar would mean "or" in awk's pattern, so each stands in brackets. The newline is
        // the one that awk's print adds. Each iteration starts awk afresh, and that start is part
        // of its time.
        return test::outputOf({"awk", "-F[|][|]", program, index}) == answer + '\n';
    });
}

bool findsByName()
{
    bool exists = false;
    int id = 0;
    QString version;
    AM_Global::Device device{};
    J2ME_PLIX_CheckExist(kLastName, kVendor, exists, id, version, device);
    // Each name occurs once in the index, so the identifier alone tells whether the right line was
    // found.
    return id == kLastId;
}

} // namespace

int main(int argc, char** argv)
{
    bench::initialize(argc, argv);
    const QCoreApplication application(argc, argv);
    const QTemporaryDir javaHome;
    if (!javaHome.isValid())
        return 1;
    // The look-ups are given no path. The homes written into the index start with this same
    // directory, so that they agree with it.
    qputenv("JAVA_HOME_FLASH", javaHome.path().toUtf8());
    qputenv("LC_ALL", "C"); // the fastest way for awk
    const QString index =
        test::putFile(javaHome.filePath("JAMInfo/index"), fullIndex(javaHome.path()));

    // A plain substring search, not a pattern. The bars before and after the name make it match as
    // a whole field.
    const QString byName =
        QString(R"(index($0, "||%1||%2") { print $1; exit })").arg(kLastName, kVendor);
    bench::compare("last of 19,500 suites by name", repeated(findsByName), "awk",
                   awk(byName, index, QByteArray::number(kLastId)));

    const QString lastHome = homeOf(kLastId, javaHome.path());
    const auto findsById = [&] { return J2ME_PLIX_GetSuiteHome(kLastId) == lastHome; };
    // The identifier is not padded here, which works because 19999 has all five digits: 500 stands
    // in the index as 00500 and would not match.
    const QString byId = QString("/^%1/ { print $5; exit }").arg(kLastId);
    bench::compare("last of 19,500 suites by identifier", repeated(findsById), "awk",
                   awk(byId, index, lastHome.toUtf8()));
}
