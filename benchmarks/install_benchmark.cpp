// Installs a 300 KB suite silently, against dpkg installing the same two files into a scratch root.
// Both flush to the disk as they normally do, so run it on a machine that is otherwise idle.

#include "benchmarks/comparison.h"
#include "javapm/java_package_manager.h"
#include "platform/simulator/phone_folder.h"
#include "tests/support/files.h"
#include "tests/support/suite_builder.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

#include <unistd.h>

using namespace plix;

namespace {

constexpr short kSilentlyToPhone = 0x0100;
constexpr int kInstalledSuites = 500;
constexpr std::chrono::seconds kFreedFilesSettle{65};
const test::SuiteBuilder kSuite{.padding = qsizetype{300} * 1024};

/// Times `install` alone. Each round starts with nothing waiting to be written.
bench::Contender rounds(std::function<void()> prepare, std::function<bool()> install,
                        std::function<bool()> remove)
{
    return [=](benchmark::State& state) {
        while (state.KeepRunning()) {
            state.PauseTiming();
            prepare();
            ::sync();
            state.ResumeTiming();
            const bool installed = install();
            state.PauseTiming();
            if (!installed || !remove())
                state.SkipWithError("the install or its removal failed");
            state.ResumeTiming();
        }
    };
}

class Phone {
public:
    explicit Phone(const QString& root) : m_folder(root) {}

    [[nodiscard]] bool layOut() const { return static_cast<bool>(m_folder.layOut()); }

    [[nodiscard]] bool fill(int suiteCount)
    {
        for (int i = 0; i < suiteCount; ++i) {
            download({.name = "Game " + QString::number(i)});
            if (!install())
                return false;
        }
        return true;
    }

    /// Installs and removes the suite once: what the first install after filling does only once,
    /// such as taking up the room that later versions of the database and the index are written
    /// into, is not timed.
    [[nodiscard]] bool warmUp()
    {
        download(kSuite);
        return install() && m_manager.uninstall(m_manager.lastSuiteId(), false, 0);
    }

    bench::Contender contender()
    {
        return rounds([this] { download(kSuite); }, [this] { return install(); },
                      [this] { return m_manager.uninstall(m_manager.lastSuiteId(), false, 0); });
    }

private:
    void download(const test::SuiteBuilder& suite)
    {
        m_folder.makeCurrent();
        m_files = suite.writeTo(m_folder.path("/diska/downloads"));
    }

    bool install() { return m_manager.install(m_files.jar, m_files.jad, kSilentlyToPhone); }

    uqx::PhoneFolder m_folder;
    J2ME_PLIX_PackageManager m_manager;
    test::SuiteFiles m_files;
};

/// Waits until the files that were freed so far no longer cost the file system anything to pass
/// over: ext4 without a journal passes over each inode freed in the last minute, reading its block,
/// whenever it allocates one. Filling a phone frees thousands, and each comparison some more, on
/// one side or both, which would be timed as the file system's work rather than ours.
void settle()
{
    if (bench::onlyOnce)
        return;
    std::fputs("waiting a minute for the freed files to grow old\n", stderr);
    ::sync();
    std::this_thread::sleep_for(kFreedFilesSettle);
}

std::optional<bench::Contender> dpkgIn(const QString& directory)
{
    const QString package = directory + "/chess.deb";
    const QString root = directory + "/root";
    kSuite.writeTo(directory + "/payload/games");
    test::putFile(directory + "/payload/DEBIAN/control",
                  "Package: chess\nVersion: 1.0\nArchitecture: all\n"
                  "Maintainer: Example Games <games@example.org>\nDescription: Chess\n");
    test::outputOf({"dpkg-deb", "--root-owner-group", "-Znone", "--nocheck", "--build",
                    directory + "/payload", package});
    QDir().mkpath(root + "/var/lib/dpkg");

    const auto dpkg = [root](const QString& action, const QString& operand) {
        const test::Ending ending =
            test::runProgram({"dpkg", "--root=" + root, "--log=/dev/null", "--force-not-root",
                              "--force-bad-path", action, operand});
        return ending.exitCode == 0;
    };
    // Warmed up as the phones are, so that neither side's first install is timed.
    const auto install = [=] { return dpkg("--install", package); };
    const auto purge = [=] { return dpkg("--purge", "chess"); };
    if (!install() || !purge())
        return std::nullopt;
    return rounds([] {}, install, purge);
}

} // namespace

int main(int argc, char** argv)
{
    bench::initialize(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QApplication application(argc, argv);
    const QTemporaryDir directory;
    Phone empty(directory.filePath("empty"));
    Phone full(directory.filePath("full"));
    if (!directory.isValid() || !empty.layOut() || !full.layOut() || !full.fill(kInstalledSuites) ||
        !empty.warmUp() || !full.warmUp()) {
        std::fputs("cannot set up the phones\n", stderr);
        return 1;
    }
    const std::optional<bench::Contender> dpkg = dpkgIn(directory.filePath("dpkg"));
    if (!dpkg) {
        std::fputs("dpkg cannot install the package\n", stderr);
        return 1;
    }
    settle();
    bench::compare("silent install of 300 KB", empty.contender(), "dpkg -i", *dpkg);
    settle();
    bench::compare("the same beside 500 suites", full.contender(), "on an empty phone",
                   empty.contender());
}
