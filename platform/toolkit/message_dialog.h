#pragma once

#include "platform/base/export.h"
#include "platform/toolkit/popup.h"

#include <QString>

/// A question or a piece of information.
class UQX_EXPORT UMessageDlg : public UPopup {
    Q_OBJECT

public:
    /// The type decides the soft keys that the dialog has unless others are set.
    enum MessageDlgType : int {
        Question = 0,     ///< "Yes" and "No"
        Confirmation = 1, ///< "Yes" and "No"
        Information = 2,  ///< "OK" on the left
    };

    /// An empty question.
    explicit UMessageDlg(QWidget* parent = nullptr, const char* name = nullptr, bool modal = true,
                         unsigned int flags = 0);
    UMessageDlg(const QString& title, const QString& text, MessageDlgType type,
                int autoDismissTime = 0, QWidget* parent = nullptr, const char* name = nullptr,
                bool modal = true, unsigned int flags = 0);

    void setType(MessageDlgType type);
    [[nodiscard]] MessageDlgType type() const { return m_type; }

private:
    MessageDlgType m_type = Question;
};
