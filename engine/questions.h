#pragma once

#include <QString>

/// Questions and messages that the engine shares with the previews and the package manager.
/// Suite names are decoded text.
namespace plix {

/// A translated two-way question.
struct Question {
    QString title;
    QString text;
    QString accept = {};  ///< left soft key
    QString decline = {}; ///< right soft key
};

/// Asks through J2ME_PLIX_GeneralChooseDialog; true when the user accepts.
[[nodiscard]] bool ask(const Question& question);

/// A question with the soft keys "Yes" and "No".
Question yesOrNo(const QString& title, const QString& text);

/// "Update Version": whether to install the version that is there already once more.
Question sameVersionQuestion(const QString& name);

/// "Update Version": whether to replace the installed version with a newer one.
Question newerVersionQuestion(const QString& name, const QString& installedVersion,
                              const QString& offeredVersion);

/// Shows the text in a message box titled "Error".
void showError(const QString& text);

} // namespace plix
