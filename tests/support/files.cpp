#include "tests/support/files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

void PrintTo(const QString& text, std::ostream* out)
{
    *out << (text.isNull() ? "<null>" : '"' + text.toStdString() + '"');
}

void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << testing::PrintToString(bytes.toStdString());
}

namespace plix::test {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "cannot read " << qPrintable(path);
    return file.isOpen() ? file.readAll() : QByteArray();
}

QString putFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
                file.write(bytes) == bytes.size() && file.flush())
        << "cannot write " << qPrintable(path);
    return path;
}

Snapshot snapshotOf(const QString& directory)
{
    Snapshot snapshot;
    QDirIterator entries(directory,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry = entries.nextFileInfo();
        QByteArray& content = snapshot[QDir(directory).relativeFilePath(entry.filePath())];
        if (entry.isSymLink())
            content = "-> " + entry.symLinkTarget().toUtf8();
        else if (entry.isDir())
            content = "<directory>";
        else if (entry.isFile())
            content = contentOf(entry.filePath());
    }
    return snapshot;
}

QStringList changesBetween(const Snapshot& before, const Snapshot& after)
{
    QStringList changes;
    for (const auto& [path, content] : before.asKeyValueRange()) {
        if (!after.contains(path))
            changes << "removed " + path;
        else if (after[path] != content)
            changes << "changed " + path;
    }
    for (const QString& path : after.keys()) {
        if (!before.contains(path))
            changes << "added " + path;
    }
    return changes;
}

QByteArray outputOf(const QStringList& command, const QString& workingDirectory)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.start(command.first(), command.mid(1));
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
                process.exitCode() == 0)
        << qPrintable(command.join(' ')) << " failed: " << process.readAllStandardError().data();
    return process.readAllStandardOutput();
}

} // namespace plix::test
