#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <iosfwd>

#include <sys/stat.h>

// Readable failure messages for Qt's strings.
QT_BEGIN_NAMESPACE
void PrintTo(const QString& text, std::ostream* out);
void PrintTo(const QByteArray& bytes, std::ostream* out);
QT_END_NAMESPACE

namespace plix::test {

/// The file's bytes. A file that cannot be read fails the test.
QByteArray contentOf(const QString& path);

/// What the system knows about the file. A missing one fails the test.
struct stat statOf(const QString& path);

/// The text's UTF-8 bytes, one per character, as the library hands out what it reads from files.
QString asByteText(const QString& text);

/// Writes the file, making its directories first, and returns its path. A failure fails the test.
QString putFile(const QString& path, const QByteArray& bytes);

/// Lets every user pass through the folders above the path, as the phone's programs can pass
/// through the system's folders.
void letOthersThrough(const QString& path);

/// Everything below a directory, hidden names included, by relative path: a file's bytes,
/// "<directory>", or "-> target" for a link; the empty lock files that hold off other writers
/// (".NAME.lock") are left out. Two equal snapshots mean that nothing changed.
using Snapshot = QMap<QString, QByteArray>;
Snapshot snapshotOf(const QString& directory);

/// One line for each path that was added, removed or changed between two snapshots.
QStringList changesBetween(const Snapshot& before, const Snapshot& after);

/// The words that start a program of this build: in a cross build, an emulator comes first.
QStringList commandFor(const QString& program);

/// Whether the programs of this build run under an emulator.
bool isEmulated();

struct Ending {
    int exitCode = -1; ///< stays -1 when the program cannot start or is killed
    QByteArray output;
    QByteArray errors;
};

/// Runs a program to its end, without input. Unlike QProcess, this also works under qemu-arm 7.
Ending runProgram(const QStringList& command, const QString& workingDirectory = {});

/// Runs an independent tool and returns its standard output. A failure fails the test.
QByteArray outputOf(const QStringList& command, const QString& workingDirectory = {});

} // namespace plix::test
