#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace plix::test {
namespace {

/// The folders of code that runs as root. The walk itself alone may reach files by path.
const QStringList kRootsCode = {"package", "storage",  "security", "engine",  "frontend",
                                "javapm",  "settings", "nativepm", "platform"};
const QString kTheWalk = "platform/base/beneath.cpp";

/// What a line says when a call by path in it is sound: the path is root's own, or what the call
/// reaches is reached through a descriptor all the same.
const QString kReason = "by path:";

/// Calls that reach a file by its path, each a pattern of the code with comments taken out.
const QList<QRegularExpression>& byPathCalls()
{
    static const QList<QRegularExpression> calls = [] {
        const QStringList patterns = {
            // POSIX and C calls of a path, written as this code writes them: qualified.
            R"((?<![\w>.])(?:std)?::(open|fopen|freopen|creat|opendir|rename|unlink|remove|mkdir|)"
            R"(rmdir|chmod|chown|lchown|link|symlink|truncate|mkfifo|mknod|utimes?|lutimes)\s*\()",
            // The same calls without a qualifier, where the name means nothing else here.
            R"((?<![\w>.:])(fopen|creat|opendir|unlink|rmdir|chmod|chown|lchown|symlink|mkfifo|)"
            R"(mknod|lutimes)\s*\()",
            // The calls relative to a directory, given the working directory's path instead.
            R"(\w+at2?\s*\(\s*AT_FDCWD\b)",
            // Qt's forms.
            R"(\bQFile\s*::\s*(rename|remove|copy|link|moveToTrash|setPermissions)\s*\()",
            R"(\bQFile\s+\w+\s*[({])",
            R"(\bQFile\s*\(\s*[^)\s])",
            R"(\bQ(Save|Temporary|Lock)File\b)",
            R"(\.\s*(mkpath|rmpath|mkdir|rmdir|removeRecursively)\s*\()",
            R"(\bQDir\s*\([^;]*\)\s*\.\s*(mkdir|rmdir|rename|remove)\s*\()",
            // The standard library's.
            R"(\b(?:std::)?(?:filesystem|fs)\s*::\s*(remove|remove_all|rename|copy|copy_file|)"
            R"(copy_symlink|create_directory|create_directories|create_symlink|create_hard_link|)"
            R"(permissions|resize_file|last_write_time)\s*\()",
            R"(\bstd\s*::\s*[io]?fstream\b)",
        };
        QList<QRegularExpression> compiled;
        for (const QString& pattern : patterns)
            compiled.append(QRegularExpression(pattern));
        return compiled;
    }();
    return calls;
}

/// Child processes that act on the paths they are given, found in the code with its texts.
const QRegularExpression
    kPathTool(R"re(\{\s*("(rm|tar|cp|mv|ln|chmod|chown|mkdir|rmdir)"|jarTool\(\))\s*,)re");

/// A line of code without its comment: as it stands, and with the contents of its texts blanked.
struct Code {
    QString withTexts;
    QString withoutTexts;
};

/// Empty for a line inside a block comment.
Code codeOf(const QString& line, bool& inBlockComment)
{
    Code code;
    bool inText = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        const QChar next = i + 1 < line.size() ? line[i + 1] : QChar();
        if (inBlockComment) {
            if (c == '*' && next == '/') {
                inBlockComment = false;
                ++i;
            }
            continue;
        }
        if (inText) {
            code.withTexts += c;
            if (c == '\\' && i + 1 < line.size())
                code.withTexts += line[++i];
            else if (c == '"')
                inText = false;
            code.withoutTexts += inText ? ' ' : c;
            continue;
        }
        if (c == '/' && next == '/')
            break;
        if (c == '/' && next == '*') {
            inBlockComment = true;
            ++i;
            continue;
        }
        if (c == '"')
            inText = true;
        code.withTexts += c;
        code.withoutTexts += c;
    }
    return code;
}

bool isByPath(const Code& code)
{
    const auto& calls = byPathCalls();
    return kPathTool.match(code.withTexts).hasMatch() ||
           std::any_of(calls.begin(), calls.end(), [&](const QRegularExpression& call) {
               return call.match(code.withoutTexts).hasMatch();
           });
}

/// The lines of a source text that reach a file by its path and give no reason why they may.
QStringList byPathCallsIn(const QString& text)
{
    QStringList found;
    const QStringList lines = text.split('\n');
    bool inBlockComment = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Code code = codeOf(lines[i], inBlockComment);
        const bool reasoned =
            lines[i].contains(kReason) ||
            (i > 0 && lines[i - 1].trimmed().startsWith("//") && lines[i - 1].contains(kReason));
        if (isByPath(code) && !reasoned)
            found.append(QString("%1: %2").arg(i + 1).arg(lines[i].trimmed()));
    }
    return found;
}

TEST(Source, ReachesNoFileByItsPathOutsideTheWalkWithoutSayingWhy)
{
    QStringList found;
    for (const QString& folder : kRootsCode) {
        QDirIterator files(QString(PLIX_SOURCE_DIR) + '/' + folder, {"*.cpp", "*.h"}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString name = path.mid(QString(PLIX_SOURCE_DIR).size() + 1);
            if (name == kTheWalk)
                continue;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            for (const QString& line : byPathCallsIn(QString::fromUtf8(file.readAll())))
                found.append(name + ':' + line);
        }
    }
    EXPECT_TRUE(found.isEmpty())
        << "Reach these through platform/base/beneath.h, or say on the line, after \"// "
        << kReason.toStdString() << "\", why the path is root's own:\n"
        << found.join('\n').toStdString();
}

TEST(Source, TheCheckFindsEachKindOfCallByPathAndOnlyThose)
{
    const QStringList byPath = {
        "    ::rename(path, target);",
        "    if (std::rename(from.constData(), to.constData()) == 0)",
        "    uqx::UniqueFd lock(::open(path.constData(), O_RDONLY | O_CREAT, 0644));",
        "    unlink(name);",
        "    ::chmod(name.constData(), 0755);",
        "    renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_NOREPLACE);",
        "    fchmodat(AT_FDCWD, name, 0644, 0);",
        "    QFile::rename(source, target);",
        "    QFile file(path);",
        "    QDir().mkpath(outbox);",
        "    QDir(home).removeRecursively();",
        "    home.mkdir(name);",
        "    fs::remove_all(directory);",
        "    std::ofstream out(path);",
        "    statusSystem({\"rm\", \"-r\", \"-f\", path});",
        "    runTool({jarTool(), \"-cvfm0\", jar, manifest});",
        "    const char* made = \"done\"; ::mkdir(name, 0700);",
    };
    for (const QString& line : byPath)
        EXPECT_EQ(byPathCallsIn(line).size(), 1) << line.toStdString();

    const QStringList throughDescriptors = {
        "    ::renameat(from.get(), name, to.get(), name);",
        "    uqx::removeIn(parent->dir.get(), parent->name);",
        "    ::fchmod(directory.get(), 0755);",
        "    if (!file.open(QIODevice::ReadOnly))",
        "bool J2ME_PLIX_DRMFile::open(OpenMode mode)",
        "    const Removal removal = remove(suiteId, *suite, flags);",
        "    // ::rename(path, target) would follow a link",
        "    /* ::unlink(path) */ ::unlinkat(dir, name, 0);",
        "    const QString text = \"::rename(a, b)\";",
        "    ::rename(path, target); // by path: a folder of root's own, closed to others",
        "    // by path: the child works in the directory it was given open\n"
        "    runTool({\"rm\", \"-r\", \"-f\", \"./\" + name}, parent);",
    };
    for (const QString& text : throughDescriptors)
        EXPECT_TRUE(byPathCallsIn(text).isEmpty()) << text.toStdString();
}

} // namespace
} // namespace plix::test
