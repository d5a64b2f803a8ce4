#pragma once

#include "platform/base/export.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace uqx {
class FileLock;
}

/// A file of groups and keys, in the syntax of desktop entries:
///
///     [group]
///     key=value
///
/// Any text can be a group, a key or a value, and comes back unchanged. Groups and keys keep their
/// order, and lines that are not written to stay as they are. The file is read on construction;
/// changes reach it only through flush(). A writable one holds the file's advisory lock from
/// construction to destruction, so that no other program's change is lost between the reading and
/// the flush.
class UQX_EXPORT UConfig {
public:
    /// A missing file is an empty one. With `readOnly`, every change is refused. A file on a
    /// memory card of more than 2 MiB or 4096 groups counts as unreadable: it holds no groups, and
    /// it cannot be flushed.
    explicit UConfig(const QString& path, bool readOnly = false);
    ~UConfig();
    UConfig(const UConfig&) = delete;
    UConfig& operator=(const UConfig&) = delete;

    /// The names of the groups, and of one group's keys, in file order.
    [[nodiscard]] QStringList getGroupsKeyList() const;
    [[nodiscard]] QStringList getKeyList(const QString& group) const;

    [[nodiscard]] QString readEntry(const QString& group, const QString& key,
                                    const QString& fallback = {}) const;
    /// `fallback` also stands in for a value that is no decimal number.
    [[nodiscard]] int readNumEntry(const QString& group, const QString& key,
                                   int fallback = -1) const;
    /// The value's pieces between separators, without the empty ones.
    [[nodiscard]] QStringList readListEntry(const QString& group, const QString& key,
                                            QChar separator) const;

    /// Sets a value; new groups and keys go to the end.
    bool writeEntry(const QString& group, const QString& key, const QString& value);
    bool writeEntry(const QString& group, const QString& key, int value);
    bool writeEntry(const QString& group, const QString& key, const QStringList& values,
                    QChar separator);

    /// Removes a key, or a group with all its keys. False when there is no such thing.
    bool removeEntry(const QString& group, const QString& key);
    bool clearGroup(const QString& group);

    /// Replaces the file in one step, if anything has changed. True once the file holds the
    /// changes, also when its directory could not be flushed after the rename: from then on they
    /// are what every reader sees. False, with the old file intact, when it cannot be written,
    /// would be too large to read back, exists but could not be read, or its lock could not be had.
    bool flush();

private:
    /// One group as it is written: its header line, then its lines.
    struct Group {
        QByteArray name = {}; ///< as a header writes it, escaped: what tells groups apart
        QByteArray header = {};
        QByteArray lines = {};
        bool cleared = false;
    };

    /// Takes in m_text. False when it holds more than `maxGroups` groups.
    bool parse(qsizetype maxGroups);
    /// The group of the escaped name, added with the header as read, or else the one that is
    /// written for it.
    Group& groupOf(const QByteArray& name, QByteArrayView header = {});
    Group& groupOf(const QString& name);
    [[nodiscard]] const Group* findGroup(const QString& name) const;
    [[nodiscard]] QByteArrayView linesOf(const QString& group) const;

    QString m_path;
    bool m_readOnly;
    std::unique_ptr<uqx::FileLock> m_lock; ///< null when read-only
    bool m_unreadable = false;
    bool m_changed = false;
    /// The file as read. What has not changed is not copied: the texts below refer to it until they
    /// are written to, and so it never changes and outlives them.
    QByteArray m_text;
    QByteArray m_preamble; ///< whatever precedes the first group
    /// Each group as in the file, in file order, its lines parsed on demand. A database of hundreds
    /// of suites is read at each change, so a group is known by its name as written, and no text
    /// is made of it until it is asked for.
    std::vector<Group> m_groups;
    QHash<QByteArray, qsizetype> m_positions; ///< where each group that is not cleared stands
};
