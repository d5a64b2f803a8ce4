#pragma once

#include "platform/base/export.h"

#include <QString>
#include <QStringList>
#include <QUuid>

/// Starts other applications. This stand-in has none to start, and only records the request.
class UQX_EXPORT AM_LauncherInterface {
public:
    /// False when the request cannot be recorded.
    static bool autoOpenWithAnotherApp(const QUuid& application, const QString& arguments,
                                       bool foreground);
};

namespace uqx {

/// The launches so far, oldest first, each as "{uuid} arguments".
UQX_EXPORT QStringList recordedLaunches();

} // namespace uqx
