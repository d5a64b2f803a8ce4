#pragma once

#include "platform/base/export.h"

#include <QPixmap>
#include <QString>

/// The phone's icon set.
class UQX_EXPORT RES_ICON_Reader {
public:
    /// The icon of that file name, or a null pixmap when the set has none. With `cached` it is kept
    /// for the next call.
    static QPixmap getIcon(const QString& fileName, bool cached = true);
};
