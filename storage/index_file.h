#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

/// The formats of a device's suite index and last-identifier file. Every writer replaces its file
/// in one step, keeps the other lines byte for byte, and is true once the change is on the medium.
/// False leaves the file as it was, unless only the flush of its directory failed: the change is
/// then in place, and a caller that must know reads the file again. Each writer reads, changes and
/// replaces under the device's lock (uqx::FileLock on the index), so that no writer in another
/// process loses its change; a caller that holds the lock over several steps shares it. Readers and
/// writers take regular files only, never reached through a link below the device's mount point.
/// Readers take an index that another user put into a folder that everyone may write for a
/// missing one.
namespace plix {

inline constexpr char kIndexSeparator[] = "||";

/// The fields of an index line, in order.
enum class IndexField { Id, Name, Vendor, Version, Home, SkipvaneId };

/// One line of an index.
struct IndexEntry {
    int id = -1;
    QString name = {};       ///< byte text, as the attribute model holds it
    QString vendor = {};     ///< the same; kFactoryBlank for a factory suite
    QString version = {};    ///< the same; kFactoryBlank for a factory suite
    QString home = {};       ///< path of the suite's directory
    QString skipvaneId = {}; ///< byte text

    bool operator==(const IndexEntry&) const = default;
};

/// What a factory suite's line has in place of its vendor and its version.
inline constexpr char kFactoryBlank[] = " ";

/// The bytes of one field; empty when the line ends before it.
QByteArrayView indexField(QByteArrayView line, IndexField field);

/// Whether the entry makes exactly one line, which splits back into the same six fields.
[[nodiscard]] bool fitsIndexLine(const IndexEntry& entry);

/// The entries in file order: the first line of each identifier, where fields that it lacks are
/// empty. A missing index has none; an unreadable one gives nothing.
std::optional<QList<IndexEntry>> readIndex(const QString& indexPath);
/// The same, of those entries alone whose name is `name`.
std::optional<QList<IndexEntry>> readIndexEntriesNamed(const QString& indexPath,
                                                       const QString& name);
/// The identifiers of the entries of an index's bytes, without the rest of their lines.
QList<int> indexedIdsIn(const QByteArray& index);

/// The identifiers from `from` on that the first five characters of any line stand for, damaged
/// lines included.
QSet<int> idsNamedIn(const QByteArray& index, int from);

/// The identifier's entry; nothing when it has no line or the index cannot be read.
std::optional<IndexEntry> findIndexEntry(const QString& indexPath, int id);

/// Whether the index can be read and has no line of the identifier. What a suite's removal has to
/// tell follows from this, whatever the removal's own steps reported.
[[nodiscard]] bool isUnlisted(const QString& indexPath, int id);

/// The same in the index of the identifier's device; a suite without a line gets an empty entry.
/// Gives 0, -4 for an invalid identifier, or -2 when the index is missing or unreadable.
int lookUpSuite(int id, IndexEntry& entry);

/// Replaces the line of the entry's identifier where it stands, else appends one; a missing index
/// is created. Refuses an entry that does not fit a line.
[[nodiscard]] bool putIndexEntry(const QString& indexPath, const IndexEntry& entry);

/// Drops the identifier's line, if it has one. A missing index is a failure; one that another user
/// put into a folder that everyone may write has no line, and is left as it is.
[[nodiscard]] bool dropIndexEntry(const QString& indexPath, int id);

/// The bytes of an index; a missing one is empty, one that cannot be read as a regular file of
/// modest size gives nothing.
std::optional<QByteArray> readIndexFile(const QString& indexPath);

/// The index in the same directory as a last-identifier file, whose lock covers both.
QString indexBeside(const QString& lastIdPath);

/// Makes `id` the whole content of a last-identifier file.
[[nodiscard]] bool writeLastId(const QString& lastIdPath, int id);

/// The identifier that the first five characters of a file stand for; -1 when the file is missing
/// or empty, -2 when it is unreadable or begins with anything else.
int readIdFile(const QString& path);

} // namespace plix
