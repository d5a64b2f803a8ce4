#pragma once

#include "platform/base/export.h"
#include "platform/toolkit/popup.h"

#include <QString>

/// A short report without a title, closed with "OK".
class UQX_EXPORT UNoticeDlg : public UPopup {
    Q_OBJECT

public:
    enum Type : int { Information = 1 };

    /// The texts that are not empty, one below the other, make the instruction text.
    UNoticeDlg(Type type, const QString& firstText, const QString& secondText,
               QWidget* parent = nullptr, const char* name = nullptr, bool modal = true,
               unsigned int flags = 0, bool showIcon = true);
};
