#pragma once

#include "package/export.h"

#include <QString>
#include <QUuid>

/// Knows which file implements a plug-in of a category. The system registry comes with the phone
/// and is only read; plug-ins are added to and removed from the user registry.
class PLIX_EXPORT AM_PluginRegMgr {
public:
    enum RegistryType : int { SystemRegistry = 0, UserRegistry = 1 };

    /// Stores the plug-in's path, in place of an earlier one. False when the write fails.
    bool registerPlugins(const QUuid& category, const QUuid& plugin, const QString& path) const;

    /// Removes the plug-in or, for the null uuid, the whole category. False when there is no such
    /// entry or the write fails.
    bool unregisterPlugins(const QUuid& category, const QUuid& plugin) const;

    /// Looks in the system registry, then in the user registry, and settles for the system's
    /// default plug-in. False, with an empty path, when there is not even that.
    bool queryPlugins(const QUuid& category, const QUuid& plugin, QString& path) const;

    /// The registry's file; null for an unknown type.
    QString getConfigFileName(RegistryType type) const;
};
