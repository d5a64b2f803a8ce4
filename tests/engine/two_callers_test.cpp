#include "engine/removal.h"
#include "tests/engine/engine_test.h"

#include <QByteArrayList>
#include <QSet>

#include <sys/wait.h>
#include <unistd.h>

namespace plix::test {
namespace {

/// Suites listed without a directory, which an uninstall takes off the index at once.
constexpr int kFirstListed = 1000;
constexpr int kListed = 1500;
constexpr int kInstalls = 15;

QByteArray listedLine(int id)
{
    const QByteArray digits = QByteArray::number(id).rightJustified(5, '0');
    return digits + "||Old " + digits + "||Acme||1.0||||DownloadApps/MIDlet" + digits +
           "/Files/o\n";
}

QSet<QByteArray> idsIn(const QByteArray& index)
{
    QSet<QByteArray> ids;
    for (const QByteArray& line : index.split('\n')) {
        if (!line.isEmpty())
            ids.insert(line.left(5));
    }
    return ids;
}

class TwoCallers : public EngineTest {};

// Two programs of the phone call the library at the same time: one uninstalls, one installs. Each
// rewrites the same index, and neither may bring back or drop the other's line.
TEST_F(TwoCallers, AnInstallBesideAnUninstallLosesNoIndexLine)
{
    QByteArray index;
    for (int id = kFirstListed; id < kFirstListed + kListed; ++id)
        index += listedLine(id);
    putFile(phoneFile("index"), index);
    putFile(phoneFile("maxsuiteid"), QByteArray::number(kFirstListed + kListed - 1));
    QList<SuiteFiles> suites;
    for (int n = 0; n < kInstalls; ++n)
        suites.append(download(
            {.name = "New " + QString::number(n), .baseName = "new" + QString::number(n)}));

    const pid_t uninstaller = fork();
    if (uninstaller == 0) {
        bool removed = true;
        for (int id = kFirstListed; id < kFirstListed + kListed; ++id)
            removed = J2ME_PLIX_Deinstall(id, 0) == Status::Ok && removed;
        _exit(removed ? 0 : 1);
    }
    QSet<QByteArray> installed;
    for (const SuiteFiles& files : suites) {
        const Outcome out = tryInstall(files);
        EXPECT_EQ(out.status, Status::Success);
        installed.insert(QByteArray::number(out.id).rightJustified(5, '0'));
    }
    int status = -1;
    ASSERT_EQ(waitpid(uninstaller, &status, 0), uninstaller);
    EXPECT_EQ(status, 0);

    EXPECT_EQ(idsIn(contentOf(phoneFile("index"))), installed);
}

} // namespace
} // namespace plix::test
