#pragma once

#include "package/export.h"

#include <QPixmap>
#include <QString>

/// A message box, as a package manager sees it.
class PLIX_EXPORT AM_MsgBoxInterface {
public:
    /// The values of UMessageDlg::MessageDlgType.
    enum MsgBoxType : int { Question = 0, Confirmation = 1, Information = 2 };

    virtual ~AM_MsgBoxInterface() = default;

    virtual void setType(MsgBoxType type) = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual void setInstructText(const QString& text) = 0;
    virtual void setTitleIcon(const QPixmap& icon) = 0;
    virtual void setKeyText(const QString& left, const QString& right, const QString& third) = 0;
    virtual void setAutoDismissTime(int milliseconds) = 0;

    /// Shows the box until it is closed. Gives 1 when it was accepted, else 0.
    virtual int exec() = 0;
};

/// A progress dialog, as a package manager sees it.
class PLIX_EXPORT AM_ProgressDlgInterface {
public:
    virtual ~AM_ProgressDlgInterface() = default;

    virtual void setTitle(const QString& title) = 0;
    virtual void setInstructText(const QString& text) = 0;
    virtual void setProgressTotalStep(int totalSteps) = 0;
    virtual void setProgress(int step) = 0;
    virtual void setAutoReset(bool on) = 0;
    virtual void setCancelButtonText(const QString& text) = 0;

    /// Returns at once; the caller goes on with its work.
    virtual void show() = 0;
    virtual void hide() = 0;
};
