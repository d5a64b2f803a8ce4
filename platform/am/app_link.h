#pragma once

#include "platform/am/am_global.h"
#include "platform/base/export.h"

#include <QString>
#include <QUuid>

#include <optional>

/// Something that the main menu shows.
class UQX_EXPORT AM_AppObject {
public:
    AM_AppObject(const QString& appKey, const QString& name);

    /// The name of its database group and of its item in the main-menu tree.
    [[nodiscard]] QString getAppKey() const { return m_appKey; }
    [[nodiscard]] QString getName() const { return m_name; }

private:
    QString m_appKey;
    QString m_name;
};

/// An installed application.
class UQX_EXPORT AM_AppLnk : public AM_AppObject {
public:
    AM_AppLnk(const QString& appKey, const QString& name, const QUuid& uuid,
              const QString& directory, AM_Global::Device device, const QString& size = {});

    /// The native application that the phone's or the card's database lists under this key.
    static std::optional<AM_AppLnk> findNative(const QString& appKey);

    [[nodiscard]] QUuid getUuid() const { return m_uuid; }
    /// The name of its directory below AM_Global::getInstalledQtDir().
    [[nodiscard]] QString getDirectory() const { return m_directory; }
    [[nodiscard]] AM_Global::Device getDevice() const { return m_device; }
    /// The size as the user sees it, such as "12K".
    [[nodiscard]] QString getSize() const { return m_size; }

private:
    QUuid m_uuid;
    QString m_directory;
    AM_Global::Device m_device;
    QString m_size;
};
