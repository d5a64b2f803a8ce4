#pragma once

#include "package/export.h"
#include "platform/toolkit/message_dialog.h"

#include <QString>

/// Asks whether to remove a native application; `exec()` gives 1 for yes.
class PLIX_EXPORT AM_UninstallConfirmDlg : public UMessageDlg {
    Q_OBJECT

public:
    /// Of the texts, only the application's name is shown.
    AM_UninstallConfirmDlg(const QString& name, const QString& secondText, const QString& thirdText,
                           QWidget* parent = nullptr, const char* objectName = nullptr);
    AM_UninstallConfirmDlg(const QString& name, const QString& secondText,
                           QWidget* parent = nullptr, const char* objectName = nullptr);

    /// Sets the title, the question and the soft keys, in English whatever the phone's language.
    virtual void init();

public slots:
    void slotCancel();
    void slotOk();

private:
    QString m_name;
};
