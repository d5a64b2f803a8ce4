#include "platform/base/whole_file.h"
#include "platform/config/uconfig.h"
#include "tests/support/fault_injection.h"
#include "tests/support/phone_test.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/wait.h>
#include <unistd.h>

namespace plix::test {
namespace {

using Config = PhoneTest;

TEST_F(Config, AnyTextComesBackUnchangedAndInOrderAsGroupKeyAndValue)
{
    const QStringList texts{"text/plain",
                            "{6aff7618-c940-48d9-ad3b-3106d9a884c2}",
                            "a;b=c]",
                            "x\n[forged]\nkey=value",
                            "[forged]",
                            "# no comment",
                            "  padded\t ",
                            "ends\r",
                            "back\\slash\\n\\",
                            "Città 日本",
                            QChar(QChar::ByteOrderMark) + QString("marked"),
                            QString("zero") + QChar(0) + "byte",
                            ""};
    UConfig written(scratch("file"));
    for (const QString& group : texts) {
        for (const QString& key : texts)
            written.writeEntry(group, key, key);
    }
    ASSERT_TRUE(written.flush());

    const UConfig read(scratch("file"));
    EXPECT_EQ(read.getGroupsKeyList(), texts);
    for (const QString& group : texts) {
        EXPECT_EQ(read.getKeyList(group), texts);
        for (const QString& key : texts)
            EXPECT_EQ(read.readEntry(group, key, "absent"), key);
    }
}

TEST_F(Config, ReadsADesktopEntryAndRewritesOnlyWhatChanged)
{
    const QString group = "Desktop Entry";
    UConfig entry(putFile(scratch("notes.desktop"), "# by hand\n"
                                                    "[Desktop Entry]\r\n"
                                                    "Name[it]=Citt\xE0\n"
                                                    "#Name=Old\n"
                                                    "Name = My\\sNotes \r\n"
                                                    "Twice=1\n"
                                                    "Twice=2\n"
                                                    "MimeType=a/b;;c/d;\n"
                                                    "Icon=\n"
                                                    "[Gone]\n"
                                                    "Size=12"));
    EXPECT_EQ(entry.readEntry(group, "Name"), "My Notes");
    EXPECT_EQ(entry.readListEntry(group, "MimeType", ';'), QStringList({"a/b", "c/d"}));
    EXPECT_EQ(entry.readEntry(group, "Icon", "absent"), "");
    EXPECT_TRUE(entry.readEntry(group, "Exec").isNull());
    EXPECT_EQ(entry.readNumEntry("Gone", "Size"), 12);
    EXPECT_EQ(entry.readNumEntry(group, "Name", 7), 7);

    entry.writeEntry(group, "Name", "New");
    entry.writeEntry(group, "Version", 2);
    EXPECT_TRUE(entry.removeEntry(group, "Twice"));
    EXPECT_FALSE(entry.removeEntry("Absent", "Twice"));
    EXPECT_TRUE(entry.clearGroup("Gone"));
    EXPECT_FALSE(entry.clearGroup("Gone"));
    ASSERT_TRUE(entry.flush());
    EXPECT_EQ(contentOf(scratch("notes.desktop")),
              "# by hand\n[Desktop Entry]\nName[it]=Citt\xE0\n#Name=Old\nName=New\n"
              "MimeType=a/b;;c/d;\nIcon=\nVersion=2\n");
}

TEST_F(Config, AClearedGroupGoesWholeAndComesBackLast)
{
    UConfig config(putFile(scratch("file"), "# notes\n[a]\nk=1\n[b]\nk=2\n[c]\nk=3\n"));
    EXPECT_TRUE(config.clearGroup("b"));
    EXPECT_EQ(config.getGroupsKeyList(), QStringList({"a", "c"}));
    EXPECT_TRUE(config.readEntry("b", "k").isNull());
    config.writeEntry("b", "k", "4");
    EXPECT_EQ(config.getGroupsKeyList(), QStringList({"a", "c", "b"}));
    ASSERT_TRUE(config.flush());
    EXPECT_EQ(contentOf(scratch("file")), "# notes\n[a]\nk=1\n[c]\nk=3\n[b]\nk=4\n");
}

TEST_F(Config, WritesEachHeaderAsItsGroupIsNamedAndKeepsEveryLineBelowIt)
{
    struct Case {
        const char* read;
        const char* written;
    };
    const Case cases[] = {
        {"[plain]\nk=1\n", "[plain]\nk=1\n"},
        {"  [padded]\t\n", "[padded]\n"},
        {"[ edge ]\n", "[\\sedge\\s]\n"},
        {"[tab\there]\n", "[tab\\there]\n"},
        {"[\\sescaped]\n", "[\\sescaped]\n"},
        {"[\\x]\n", "[\\\\x]\n"},
        {"[Citt\xC3\xA0]\n", "[Citt\xC3\xA0]\n"},
        {"[bad\xE0]\n", "[bad\xEF\xBF\xBD]\n"},
        {"[cr]\r\nk=\\s\r\n", "[cr]\nk=\\s\r\n"},
        {"[a b=c]\n# kept\n\n", "[a b=c]\n# kept\n\n"},
        {"k=[no header]\n[open\n x [no header]\n", "k=[no header]\n[open\n x [no header]\n"},
        {"\r\t[blanks first]\n", "[blanks first]\n"},
        {"[two] [brackets]\n", "[two] [brackets]\n"},
    };
    QByteArray read = "# preamble\n";
    QByteArray written = read;
    for (const Case& row : cases) {
        read += row.read;
        written += row.written;
    }
    // A group that comes twice is one, where it first came.
    read += "[plain]\nj=2\n";
    written.replace("[plain]\nk=1\n", "[plain]\nk=1\nj=2\n");

    UConfig config(putFile(scratch("file"), read));
    EXPECT_EQ(config.readEntry("plain", "j"), "2");
    EXPECT_EQ(config.readEntry("cr", "k", "absent"), " ");
    config.writeEntry("new", "k", "v");
    ASSERT_TRUE(config.flush());
    EXPECT_EQ(contentOf(scratch("file")), written + "[new]\nk=v\n");
}

TEST_F(Config, AFailedFlushIsReportedAndLeavesTheOldFile)
{
    SKIP_UNLESS_FAULTS_CAN_BE_INJECTED();
    const QString file = scratch("config/file");
    for (int nth = 1;; ++nth) {
        UConfig config(putFile(file, "[g]\nk=old\n"));
        config.writeEntry("g", "k", "new");
        bool flushed = false;
        const Fault fault = failFileOperation(nth, [&] { flushed = config.flush(); });

        const Snapshot expected{{"file", flushed ? "[g]\nk=new\n" : "[g]\nk=old\n"}};
        EXPECT_EQ(snapshotOf(scratch("config")), expected) << qPrintable(fault);
        if (fault.isEmpty()) {
            EXPECT_TRUE(flushed && nth > 1);
            break;
        }
    }
}

TEST_F(Config, AFileNeverGrowsBeyondWhatCanBeReadBack)
{
    ASSERT_TRUE(QFile::resize(putFile(scratch("file"), "[g]\nk=old\n#"), uqx::kMaxLoadSize - 20));
    UConfig config(scratch("file"));
    EXPECT_EQ(config.readEntry("g", "k"), "old");
    config.writeEntry("g", "k", QString(30, 'x'));
    EXPECT_FALSE(config.flush());
    EXPECT_EQ(UConfig(scratch("file")).readEntry("g", "k"), "old");
}

TEST_F(Config, AFileOnACardIsReadOnlyWithinWhatACardHolds)
{
    const QByteArray manyGroups = [] {
        QByteArray text;
        for (int group = 0; group < 4096; ++group)
            text += "[app " + QByteArray::number(group) + "]\nName=Chess\n";
        return text;
    }();
    const struct {
        const char* file;
        QByteArray text;
        qsizetype groups; ///< -1 when it is unreadable
    } cases[] = {
        {"/mmc/mmca1/.system/java/CardRegistry", manyGroups, 4096},
        {"/mmc/mmcb1/CardRegistry", manyGroups + "[one more]\n", -1},
        {"/mmc/mmca1/.system/java/CardRegistry",
         "[big]\nk=" + QByteArray(2 * 1024 * 1024, 'x') + '\n', -1},
        {"/diska/.system/InstalledDB", manyGroups + "[one more]\n", 4097},
    };
    for (const auto& [file, text, groups] : cases) {
        SCOPED_TRACE(file);
        putFile(path(file), text);
        UConfig config(path(file));
        EXPECT_EQ(config.getGroupsKeyList().size(), std::max<qsizetype>(groups, 0));
        config.writeEntry("app 1", "Name", "Go");
        EXPECT_EQ(config.flush(), groups >= 0);
        EXPECT_EQ(contentOf(path(file)) == text, groups < 0);
    }
}

TEST_F(Config, ALinkOrAPipeIsNeitherReadNorReplaced)
{
    ASSERT_TRUE(QFile::link(putFile(scratch("secret"), "[secret]\n"), scratch("link")));
    outputOf({"mkfifo", scratch("pipe")});
    for (const char* name : {"link", "pipe"}) {
        UConfig config(scratch(name));
        EXPECT_TRUE(config.getGroupsKeyList().isEmpty()) << name;
        config.writeEntry("g", "k", "v");
        EXPECT_FALSE(config.flush()) << name;
    }
}

TEST_F(Config, TwoProgramsAddingGroupsAtOnceLoseNeithersChanges)
{
    constexpr int kRounds = 40;
    const QString file = path("/diska/.system/InstalledDB");
    const auto addGroups = [&file](const QString& prefix) {
        for (int round = 0; round < kRounds; ++round) {
            UConfig database(file);
            if (!database.writeEntry(prefix + QString::number(round), "Name", prefix) ||
                !database.flush())
                return false;
        }
        return true;
    };
    const pid_t other = fork();
    if (other == 0)
        _exit(addGroups("child") ? 0 : 1);
    EXPECT_TRUE(addGroups("parent"));
    int status = -1;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(UConfig(file, true).getGroupsKeyList().size(), 2 * kRounds);
}

} // namespace
} // namespace plix::test
