#pragma once

#include "platform/base/unique_fd.h"

#include <QString>

namespace plix {

/// A new directory "/tmp/.plixtmp/ran<number>" in which an archive is unpacked or built. Nobody
/// else can plant, rename or change it. Unless it is released, it goes away with this object.
///
/// Its maker holds a lock on it while it is in use. A new one first removes those of the same user
/// that nobody holds: what programs that were killed, or lost their power, left behind.
class WorkDirectory {
public:
    WorkDirectory();
    ~WorkDirectory();
    Q_DISABLE_COPY_MOVE(WorkDirectory)

    /// Whether the directory could be made.
    explicit operator bool() const { return !m_path.isEmpty(); }

    /// Its absolute path, and that of a name inside it.
    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] QString filePath(const QString& name) const { return m_path + '/' + name; }

    /// Lets the phone's other programs read the directory and leaves its removal to the caller.
    /// Once this process has ended, a new work directory removes it if the caller has not.
    /// Returns its path.
    QString release();

private:
    uqx::UniqueFd m_lock;
    QString m_path;
};

/// A copy of an archive from outside, which nobody can change between its check and its unpacking.
/// It goes away with this object.
class PrivateCopy {
public:
    /// No copy is made of an original that holds more than `maxSize` bytes.
    PrivateCopy(const QString& original, const QString& name, qint64 maxSize);

    /// Whether the copy could be made.
    explicit operator bool() const { return m_isComplete; }

    [[nodiscard]] QString path() const { return m_path; }

private:
    WorkDirectory m_directory;
    QString m_path;
    bool m_isComplete;
};

} // namespace plix
