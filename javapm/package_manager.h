#pragma once

#include "package/export.h"
#include "platform/am/am_global.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

/// What the Java, native and theme package managers have in common. It installs nothing itself.
/// Everything runs on the GUI thread.
class PLIX_EXPORT AM_PackageManager : public QObject {
public:
    AM_PackageManager(QObject* parent, const char* name);
    ~AM_PackageManager() override;

    /// Runs a program, found on the search path, with its arguments; no shell is involved. Events
    /// are processed while it runs. Returns the raw wait status (exit code 127 when the program
    /// cannot be started), or -1 for an empty command or a child that cannot be made or awaited.
    static int statusSystem(const QStringList& command);

    /// Whether the device has room to unpack the package file: for its size and headroom that grows
    /// with it up to a fixed amount, or for all that its archive lists, in whole blocks, where that
    /// is more.
    bool checkDeviceSpace(const QString& packageFile) const;

    /// Makes the device's install temporary directory exist and empties it, hidden entries
    /// excepted. False when the device has no such directory, or a link in its place or on its way.
    bool cleanInstallTmpDir();

    /// Unpacks a gzip-compressed tar archive into the install temporary directory. An archive that
    /// holds a device, or a name or link that leads out of the package, is refused. Owners and
    /// set-id bits are not taken over. It works on a private copy in /tmp, which must have room,
    /// and unpacks nothing that the device has no room for.
    bool unpackage(const QString& packageFile);

    /// The name of the directory that the package unpacked into; "" unless that directory is the
    /// only visible entry of the install temporary directory.
    QString getPackageDirName();

    /// Today, as in "2006/3/7".
    QString getInstallDate();

    /// A new uuid from the system's randomness.
    QUuid createUuid() const;

    /// Lists an app key in a main-menu folder, after the item at index `position`, or last for -1.
    /// False when the folder uid is no uuid, the folder lists the key already, or the write fails.
    bool addAppToMainMenu(const QString& appKey, const QString& folderUid, int position);

    /// Has the home screen refresh its views.
    void notifyUpdateHomeViews();

protected:
    /// The same, with the child's working directory an open directory; -1 keeps this process's.
    static int statusSystemIn(const QStringList& command, int workingDirectory);

    /// The device that the space check and the temporary directory refer to.
    AM_Global::Device m_device = AM_Global::NoDevice;
};
