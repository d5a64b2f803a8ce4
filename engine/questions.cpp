#include "engine/questions.h"

#include "engine/prompts.h"

#include <QStringList>

namespace plix {

namespace {

Question updateVersionQuestion(const QString& text)
{
    return {UMessageDlg::tr("TXT_RID_HEADER_UPDATE_VERSION", "Update Version"), text,
            UMessageDlg::tr("TXT_RID_OPTION_YES", "Yes"),
            UMessageDlg::tr("TXT_RID_OPTION_NO", "No")};
}

} // namespace

bool ask(const Question& question)
{
    return J2ME_PLIX_GeneralChooseDialog(question.title, question.text, question.accept,
                                         question.decline) == QDialog::Accepted;
}

Question yesOrNo(const QString& title, const QString& text)
{
    return {title, text, UMessageDlg::tr("TXT_RID_SOFTKEY_YES", "Yes"),
            UMessageDlg::tr("TXT_RID_SOFTKEY_NO", "No")};
}

Question sameVersionQuestion(const QString& name)
{
    return updateVersionQuestion(
        UMessageDlg::tr(
            "FMT_RID_INSTRUCTIONALTXT_THE_CURRENTLY_INSTALLED_VERSION_OF_1_IS_THE_SAME_AS_THE_NEW_ONE",
            "The currently installed version of %1 is the same as the new one.")
            .arg(name));
}

Question newerVersionQuestion(const QString& name, const QString& installedVersion,
                              const QString& offeredVersion)
{
    const QStringList lines = {
        UMessageDlg::tr("FMT_RID_INSTRUCTIONALTXT_A_NEWER_VERSION_OF_1_IS_AVAILABLE",
                        "A newer version of %1 is available.")
            .arg(name),
        UMessageDlg::tr("FMT_RID_INSTRUCTIONALTXT_CURRENT_VERSION_1", "Current version: %1")
            .arg(installedVersion),
        UMessageDlg::tr("FMT_RID_INSTRUCTIONALTXT_NEW_VERSION_1", "New version: %1")
            .arg(offeredVersion),
        UMessageDlg::tr("TXT_RID_INSTRUCTIONALTXT_WOULD_YOU_LIKE_TO_UPDATE_TO_THE_NEWER_VERSION",
                        "Would you like to update to the newer version?"),
    };
    return updateVersionQuestion(lines.join('\n'));
}

void showError(const QString& text)
{
    J2ME_PLIX_MessageBox(UMessageDlg::tr("TXT_RID_HEADER_ERROR", "Error"), text);
}

} // namespace plix
