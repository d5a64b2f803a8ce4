#include "tests/javapm/manager_fixture.h"
#include "tests/support/files.h"
#include "tests/support/suite_builder.h"

#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <algorithm>

namespace plix::test {
namespace {

using testing::IsEmpty;

/// The names of the files whose rename commits a change, as the table of the documentation of
/// files lists them: its rows' first cell, with `*` for any name and `N` for a card's number.
QList<QRegularExpression> committedNames()
{
    const QString table = QString::fromUtf8(contentOf(PLIX_SOURCE_DIR "/docs/files-and-codes.md"))
                              .section("| committed file |", 1)
                              .section("\n\n", 0, 0);
    static const QRegularExpression quoted("`([^`]+)`");
    QList<QRegularExpression> names;
    for (const QString& row : table.split('\n').mid(2)) {
        for (auto it = quoted.globalMatch(row.section('|', 1, 1)); it.hasNext();) {
            const QString name = QRegularExpression::escape(it.next().captured(1))
                                     .replace("\\*", "[^/]*")
                                     .replace("_cardN", "_card[12]")
                                     .replace("\\-N", "\\-[12]");
            names += QRegularExpression("/" + name + "$");
        }
    }
    return names;
}

/// Whether the path is one of a file whose rename commits a change, and no backup.
bool commits(const QString& path)
{
    static const QList<QRegularExpression> names = committedNames();
    return !path.endsWith("_bak") && std::ranges::any_of(names, [&](const auto& name) {
        return name.match(path).hasMatch();
    });
}

/// What strace says of one system call: "pid name(arguments) = result".
struct Call {
    QString process;
    QString name;
    QStringList paths; ///< of the descriptors and names among the arguments, made absolute
};

/// Reads "fd</path>" and "name" arguments of a line of `strace -f -y`, joining "dirfd</dir>, name"
/// pairs of the *at calls into one path.
std::optional<Call> parse(const QString& line, const QString& workingDirectory)
{
    static const QRegularExpression shape(R"(^(\d+) +(\w+)\((.*)\) += 0$)");
    const QRegularExpressionMatch call = shape.match(line);
    if (!call.hasMatch())
        return std::nullopt;

    static const QRegularExpression argument(R"re((?:(-?\d+|AT_FDCWD)(?:<([^>]*)>)?|"([^"]*)"))re");
    Call result{call.captured(1), call.captured(2), {}};
    QString directory;
    for (auto it = argument.globalMatch(call.captured(3)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart(3) >= 0) {
            const QString name = match.captured(3);
            result.paths += name.startsWith('/')
                                ? name
                                : (directory.isEmpty() ? workingDirectory : directory) + '/' + name;
            directory.clear();
        } else if (match.captured(1) == "AT_FDCWD") {
            directory = workingDirectory;
        } else if (match.capturedStart(2) >= 0) {
            directory = match.captured(2);
            if (!result.name.startsWith("rename"))
                result.paths += directory;
        }
    }
    return result;
}

/// The file that a line of `strace -f -y` shows being created or emptied for writing, if any.
std::optional<QString> createdFile(const QString& line)
{
    static const QRegularExpression shape(
        R"(^\d+ +(?:open|openat|creat)\(.*O_CREAT.*\) += \d+<([^>]*)>$)");
    const QRegularExpressionMatch call = shape.match(line);
    return call.hasMatch() ? std::optional(call.captured(1)) : std::nullopt;
}

/// Whether the path names a file of an installed suite, other than a lock.
bool isSuiteFile(const QString& path)
{
    static const QRegularExpression suiteFile(R"(/MIDlet\d{5}/.*[^/]$)");
    return suiteFile.match(path).hasMatch() && !path.endsWith(".lock");
}

bool isFileFlush(const QString& name)
{
    return name == "fsync" || name == "fdatasync";
}

bool isWholeFlush(const QString& name)
{
    return name == "sync" || name == "syncfs";
}

struct Audit {
    int commits = 0;
    /// Each committing rename whose file, or a file of a suite written before it, was not flushed
    /// before it, or whose directory was not flushed after it before the process ended.
    QStringList problems;
};

Audit audit(const QByteArray& trace, const QString& workingDirectory)
{
    QSet<QString> flushedFiles;
    QSet<QString> unflushedSuiteFiles;
    struct Pending {
        QString process;
        QString directory;
        QString what;
    };
    QList<Pending> pending;
    Audit result;
    for (const QString& line : QString::fromUtf8(trace).split('\n')) {
        if (const std::optional<QString> created = createdFile(line)) {
            flushedFiles.remove(*created);
            if (isSuiteFile(*created))
                unflushedSuiteFiles.insert(*created);
        }
        const std::optional<Call> call = parse(line, workingDirectory);
        if (!call)
            continue;
        if (isFileFlush(call->name) && !call->paths.isEmpty()) {
            flushedFiles.insert(call->paths.first());
            unflushedSuiteFiles.remove(call->paths.first());
            pending.removeIf([&](const Pending& p) { return p.directory == call->paths.first(); });
        } else if (isWholeFlush(call->name)) {
            unflushedSuiteFiles.clear();
            pending.removeIf([&](const Pending& p) { return p.process == call->process; });
        } else if (call->name.startsWith("rename") && call->paths.size() == 2) {
            const QString& from = call->paths[0];
            const QString& to = call->paths[1];
            const bool wasFlushed = flushedFiles.remove(from);
            if (wasFlushed)
                flushedFiles.insert(to);
            if (unflushedSuiteFiles.remove(from))
                unflushedSuiteFiles.insert(to);
            if (!commits(to))
                continue;
            ++result.commits;
            if (!wasFlushed)
                result.problems += "not flushed before its rename: " + to;
            QStringList unflushed(unflushedSuiteFiles.begin(), unflushedSuiteFiles.end());
            unflushed.sort();
            for (const QString& file : unflushed)
                result.problems += "not flushed before " + to + ": " + file;
            unflushedSuiteFiles.clear();
            pending.append({call->process, QFileInfo(to).path(), to});
        }
    }
    for (const Pending& left : pending)
        result.problems += "directory not flushed after the rename: " + left.what;
    return result;
}

/// The example program, as the phone's application manager, under strace.
class Durability : public testing::Test {
protected:
    void SetUp() override
    {
        // Some containers forbid tracing, and an emulator would be traced in place of the program.
        const bool canTrace = !QStandardPaths::findExecutable("strace").isEmpty() &&
                              !isEmulated() &&
                              runProgram({"strace", "-o", "/dev/null", "true"}).exitCode == 0;
        if (!canTrace)
            GTEST_SKIP() << "strace cannot trace a program of this build here";
    }

    [[nodiscard]] QString scratch(const QString& name) const { return m_directory.filePath(name); }

    /// Runs one command and returns its committing renames that may not outlast a power cut. Unless
    /// its output is wanted, the command must commit something.
    QStringList traced(const QStringList& arguments, QByteArray* output = nullptr)
    {
        const QString trace = scratch("trace");
        // The leak checker of a sanitized build cannot work in a traced program.
        const QString sanitizerOptions =
            "ASAN_OPTIONS=" + qEnvironmentVariable("ASAN_OPTIONS") + ":detect_leaks=0";
        const Ending ending = runProgram(
            QStringList{
                "strace", "-f", "-qq", "-y", "-o", trace, "-e",
                "trace=open,openat,creat,fsync,fdatasync,sync,syncfs,rename,renameat,renameat2",
                "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "LC_ALL=C", sanitizerOptions,
                PLIX_BINARY_DIR "/bin/appmanager", "--root", scratch("phone")} +
                arguments,
            m_directory.path());
        EXPECT_EQ(ending.exitCode, 0) << arguments.join(' ').toStdString() << ending.errors.data();
        if (output)
            *output = ending.output;
        const Audit found = audit(contentOf(trace), m_directory.path());
        EXPECT_TRUE(output || found.commits > 0) << "nothing committed, or nothing traced";
        return found.problems;
    }

    QTemporaryDir m_directory;
};

TEST(DurabilityTrace, CommitsEveryFileThatTheDocumentationListsAndNoOther)
{
    for (const char* committed :
         {"/j/index", "/j/index_card2", "/j/maxsuiteid_preload", "/h/registry.txt", "/f/a.ss",
          "/s/.removingid", "/s/.installingid_card1", "/s/.updatingid_card2", "/a/.apps-pending-1",
          "/d/UserMenuTree"})
        EXPECT_TRUE(commits(committed)) << committed;
    for (const char* other : {"/j/index_bak", "/j/index_card3", "/j/.index.lock", "/h/registry",
                              "/s/.removingid_card1_bak", "/a/.apps-pending-3", "/a/.apps.lock"})
        EXPECT_FALSE(commits(other)) << other;
    EXPECT_EQ(audit("7 renameat(4</s>, \".new-1\", 4</s>, \".removingid\") = 0\n"
                    "7 fsync(4</s>) = 0\n",
                    "/w")
                  .problems,
              QStringList({"not flushed before its rename: /s/.removingid"}));
}

TEST(DurabilityTrace, KnowsAFlushedCommitFromAnUnflushedOne)
{
    const QByteArray flushed = "7 fsync(3</j/.new-1>) = 0\n"
                               "7 renameat(4</j>, \".new-1\", 4</j>, \"index\") = 0\n"
                               "7 fsync(4</j>) = 0\n";
    EXPECT_THAT(audit(flushed, "/w").problems, IsEmpty());
    const QByteArray suite =
        "7 openat(AT_FDCWD</w>, \"/j/MIDlet00500/Files/a.jar\", O_WRONLY|O_CREAT|O_TRUNC, 0666) "
        "= 3</j/MIDlet00500/Files/a.jar>\n"
        "7 openat(5</j/MIDlet00500/Files>, \"icon.png\", O_WRONLY|O_CREAT|O_EXCL, 0644) "
        "= 6</j/MIDlet00500/Files/icon.png>\n"
        "7 fsync(6</j/MIDlet00500/Files/icon.png>) = 0\n"
        "7 fsync(3</j/.new-1>) = 0\n"
        "7 renameat(4</j>, \".new-1\", 4</j>, \"index\") = 0\n"
        "7 fsync(4</j>) = 0\n";
    EXPECT_EQ(audit(suite, "/w").problems,
              QStringList({"not flushed before /j/index: /j/MIDlet00500/Files/a.jar"}));
    const QByteArray bare =
        "7 rename(\"/j/tmp\", \"/j/registry.txt\") = 0\n"
        "7 renameat2(AT_FDCWD, \"t\", AT_FDCWD, \"x.ss\", RENAME_NOREPLACE) = 0\n"
        "7 fsync(3</w/.n>) = 0\n"
        "7 renameat(AT_FDCWD, \".n\", AT_FDCWD, \"index_card1\") = 0\n"
        "8 sync() = 0\n";
    EXPECT_EQ(audit(bare, "/w").problems,
              QStringList({"not flushed before its rename: /j/registry.txt",
                           "not flushed before its rename: /w/x.ss",
                           "directory not flushed after the rename: /j/registry.txt",
                           "directory not flushed after the rename: /w/x.ss",
                           "directory not flushed after the rename: /w/index_card1"}));
}

// A power cut after success has been reported must not bring an old file back: each file is on
// the medium before the rename that commits it, and the rename before the operation ends.
TEST_F(Durability, EveryCommittingRenameIsFlushedBeforeTheOperationEnds)
{
    const SuiteFiles first = SuiteBuilder{
        .attributes = {{"MIDlet-Icon", "/icon.png"}},
        .entries = {{"icon.png",
                     "pixels"}}}.writeTo(scratch("v1"));
    const SuiteFiles second = SuiteBuilder{.version = "2.0.0"}.writeTo(scratch("v2"));

    EXPECT_THAT(traced({"--yes", "install", first.jad}), IsEmpty());
    EXPECT_THAT(traced({"--yes", "install", second.jad}), IsEmpty());
    QByteArray listing;
    traced({"list"}, &listing);
    const QString id = QString(listing).section('\t', 0, 0);
    ASSERT_EQ(id, "500");
    EXPECT_THAT(traced({"--yes", "move", id, "card1"}), IsEmpty());
    EXPECT_THAT(traced({"--yes", "move", "20000", "phone"}), IsEmpty());
    EXPECT_THAT(traced({"--yes", "uninstall", "501"}), IsEmpty());
    traced({"list"}, &listing);
    EXPECT_EQ(listing, "");
}

TEST_F(Durability, TheFirstBootFlushesEachFactorySuiteBeforeItIsRecordedAndEveryCommitBeforeItEnds)
{
    const QString factory = scratch("phone") + "/usr/data_resource/preloadapps/javaapps/";
    QByteArray list;
    for (const QString name : {"Go", "Chess"}) {
        const SuiteFiles suite = SuiteBuilder{.name = name,
                                              .attributes = {{"MIDlet-Icon", "/icon.png"}},
                                              .entries = {{"icon.png", "pixels"}},
                                              .baseName = name}
                                     .writeTo(factory);
        list += ("a||b||" + suite.jar + "||" + suite.jad + "||" + kJavaFolder + "||0\n").toUtf8();
    }
    putFile(factory + "JavaDB", list);

    EXPECT_THAT(traced({"preload"}), IsEmpty());
    QByteArray listing;
    traced({"list"}, &listing);
    EXPECT_EQ(QString(listing).count('\n'), 2) << listing.data();
}

} // namespace
} // namespace plix::test
