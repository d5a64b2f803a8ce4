#pragma once

#include "nativepm/dialog_interfaces.h"
#include "package/export.h"
#include "platform/toolkit/message_dialog.h"
#include "platform/toolkit/progress_dialog.h"

#include <QPixmap>
#include <QString>

/// The phone's message dialog behind AM_MsgBoxInterface. It starts as an `Information` box.
class PLIX_EXPORT AM_MsgBoxImpl : public AM_MsgBoxInterface, public UMessageDlg {
public:
    AM_MsgBoxImpl(QWidget* parent, const char* name, int modal, unsigned int flags);

    /// The three key texts are ignored: only setKeyText() labels the soft keys.
    AM_MsgBoxImpl(QWidget* parent, const QString& title, const QPixmap& icon, const QString& key1,
                  const QString& key2, const QString& key3, const char* name, int modal,
                  unsigned int flags, int autoDismissTime);

    void setType(MsgBoxType type) override;
    void setTitle(const QString& title) override;
    void setInstructText(const QString& text) override;
    void setTitleIcon(const QPixmap& icon) override;
    /// The phone has two soft keys, so the third text is dropped.
    void setKeyText(const QString& left, const QString& right, const QString& third) override;
    void setAutoDismissTime(int milliseconds) override;
    int exec() override;
};

/// The phone's progress dialog behind AM_ProgressDlgInterface. Cancel texts are ignored.
class PLIX_EXPORT AM_ProgressDlgImpl : public AM_ProgressDlgInterface, public UProgressDlg {
public:
    AM_ProgressDlgImpl(QWidget* parent, const char* name, bool modal, unsigned int flags);
    AM_ProgressDlgImpl(const QString& title, const QString& text, const QString& cancelText,
                       int totalSteps, QWidget* parent, const char* name, bool modal,
                       unsigned int flags);

    void setTitle(const QString& title) override;
    void setInstructText(const QString& text) override;
    void setProgressTotalStep(int totalSteps) override;
    void setProgress(int step) override;
    void setAutoReset(bool on) override;
    void setCancelButtonText(const QString& text) override;
    void show() override;
    void hide() override;
};
