#pragma once

#include "package/export.h"
#include "platform/toolkit/message_dialog.h"

#include <QString>

// The installer's modal dialogs. All texts are decoded and already translated.

/// A message dialog that gets its soft keys at construction. Unless both are given, the platform's
/// default keys stay. The first argument is not used.
class PLIX_EXPORT J2ME_PLIX_DoubleScreenDlg : public UMessageDlg {
public:
    J2ME_PLIX_DoubleScreenDlg(int, UMessageDlg::MessageDlgType type, const QString& title,
                              const QString& text, const QString& leftSoftkey,
                              const QString& rightSoftkey, QWidget* parent = nullptr,
                              const char* name = nullptr, bool modal = true,
                              unsigned int flags = 0);
};

/// Shows a suite's details under the Java icon; `accepted` tells whether the left soft key closed
/// the dialog. Always returns 0. The last argument is not used.
PLIX_EXPORT int J2ME_PLIX_ScrollDialog(QString& text, QString& title, const QString& leftSoftkey,
                                       const QString& rightSoftkey, bool& accepted, int = 0);

/// Asks a question with two answers. Returns 1 for the left soft key.
PLIX_EXPORT int J2ME_PLIX_GeneralChooseDialog(const QString& title, const QString& text,
                                              const QString& leftSoftkey,
                                              const QString& rightSoftkey);

/// Shows a titled message, unless the text is empty.
PLIX_EXPORT void J2ME_PLIX_MessageBox(const QString& title, const QString& text);

/// Shows a notice, unless the text is empty. The title is not used.
PLIX_EXPORT void J2ME_PLIX_NoticeBox(const QString& title, const QString& text);
