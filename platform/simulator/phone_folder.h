#pragma once

#include <QString>
#include <QStringList>

namespace uqx {

/// How a layout of a phone ended.
struct Layout {
    /// The step that failed, the path it failed on and why ("making /p/diska: Permission denied");
    /// empty when the phone is laid out.
    QString failure;

    explicit operator bool() const { return failure.isEmpty(); }
};

/// A whole phone below one directory, for the tests and the example program.
///
/// The operator's switches and the network profiles of the current phone are changed with
/// setFlexBit() and setNetworkProfiles(). What the stand-ins note down while they run (sockets,
/// the busy lock, launches, push registrations) lies below "/var".
class PhoneFolder {
public:
    explicit PhoneFolder(const QString& root);

    /// Makes this the current phone and supplies whatever it lacks: directories, the JAR tool,
    /// the usual switches, two network profiles, and a device policy without root certificates.
    /// Files that are already there are kept, and memory card 1 is inserted. Started as root, it
    /// gives each new directory the owner and mode that it has on a phone, where the medium keeps
    /// them. A card that holds something other than a directory where a folder of the phone
    /// belongs is left as it is.
    [[nodiscard]] Layout layOut() const;

    /// Points this process's environment variables, and so the library, at this phone.
    void makeCurrent() const;

    /// The absolute path of the folder, and of one of the phone's own absolute paths within it.
    [[nodiscard]] QString root() const { return m_root; }
    [[nodiscard]] QString path(const QString& phonePath) const { return m_root + phonePath; }

    /// Takes memory card 1 out, mount point and all, or puts it back with its files.
    [[nodiscard]] bool removeCard() const;
    [[nodiscard]] bool insertCard() const;

private:
    /// The step that failed; empty when none did.
    [[nodiscard]] QString provision() const;

    QString m_root;
};

} // namespace uqx
