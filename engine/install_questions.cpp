/*
 * Puts together the wording of the questions and notices of an install and shows some of them.
 * Most functions only build a Question, which the caller can hand to confirm or keep for later;
 * confirm and showSigner put a box on the screen themselves. Nothing is remembered between calls,
 * so acting on an answer is up to the caller.
 */
#include "engine/install_questions.h"

#include "engine/prompts.h"
#include "engine/suite_facts.h"
#include "package/byte_text.h"

#include <QStringList>

namespace plix {

namespace {

/// The value of the last part that begins with the prefix.
QString namePart(const QString& distinguishedName, QLatin1StringView prefix)
{
    // Parts are compared as they stand, without trimming or ignoring case. With the prefix "O=",
    // the name "O=One;C=US;O=Two" gives "Two", since a later match replaces an earlier one. "CN="
    // is not taken for "C=", because the equals sign belongs to the prefix. Without a match the
    // value stays empty.
    QString value;
    for (const QString& part : distinguishedName.split(';')) {
        if (part.startsWith(prefix))
            value = part.sliced(prefix.size());
    }
    return decodeByteText(value);
}

Question chargesQuestion(const QString& text)
{
    // Accept and decline are left unset, so both charges questions get the box's own soft keys.
    return {UMessageDlg::tr("TXT_RID_HEADER_ADDITIONAL_CHARGES", "Additional Charges"), text};
}

} // namespace

bool confirm(const Question& question)
{
    J2ME_PLIX_DoubleScreenDlg dialog(0, UMessageDlg::Confirmation, question.title, question.text,
                                     question.accept, question.decline);
    // Blocks until the box is closed. Any result other than Accepted counts as a refusal.
    return dialog.exec() == QDialog::Accepted;
}

Question unsignedSuiteWarning(const J2ME_PLIX_MidletSuite& suite)
{
    const QString aboutApplication = UMessageDlg::tr(
        "TXT_RID_INSTRUCTIONALTXT_THE_APPLICATION_YOU_ARE_INSTALLING_IS_NOT_A_SIGNED_APPLICATION_ARE_YOU_SURE_YOU_WANT_TO_CONTINUE",
        "The application you are installing is not a signed application. Are you "
        "sure you want to continue?");
    const QString aboutSuite = UMessageDlg::tr(
        "TXT_RID_INSTRUCTIONALTXT_THE_APPLICATION_SUITE_YOU_ARE_INSTALLING_IS_NOT_A_SIGNED_APPLICATION_SUITE",
        "The application suite you are installing is not a signed application "
        "suite. Are you sure you want to continue?");
    // The wording follows the MIDlet count in the JAR properties, which must be available by now:
    // 1 speaks of an application, any other count, 0 included, of a suite.
    return {displayName(suite),
            suite.getJarProps()->midletCount == 1 ? aboutApplication : aboutSuite,
            UMessageDlg::tr("TXT_RID_OPTION_CONTINUE", "Continue"),
            UMessageDlg::tr("TXT_RID_SOFTKEY_CANCEL", "Cancel")};
}

Question keepDataQuestion()
{
    return {
        UMessageDlg::tr("TXT_RID_HEADER_KEEP_DATA", "Keep Data"),
        UMessageDlg::tr("TXT_RID_INSTRUCTIONALTXT_DO_YOU_WANT_TO_KEEP_DATA_FROM_PREVIOUS_VERSION",
                        "Do you want to keep data from previous version?")};
}

Question pushChargesQuestion()
{
    return chargesQuestion(UMessageDlg::tr(
        "TXT_RID_INSTRUCTIONALTXT_BECAUSE_THIS_APPLICATION_MAY_AUTOMATICALLY_RECEIVE_DATA_ADDITIONAL_CHARGES_MAY_APPLY_ARE_YOU_SURE",
        "Because this application may automatically receive data, additional "
        "charges may apply. Are you sure you want to continue?"));
}

Question pushAutoStartQuestion()
{
    return chargesQuestion(UMessageDlg::tr(
        "TXT_RID_INSTRUCTIONALTXT_BECAUSE_THIS_APPLICATION_MAY_START_AUTOMATICALLY_TO_RECEIVE_INFORMATION_ADDITIONAL_CHARGES_MAY_APPLY",
        "Because this application may start automatically to receive information, "
        "additional charges may apply. Are you sure you want to continue?"));
}

void showSigner(const J2ME_PLIX_MidletSuite& suite, const QString& signerName)
{
    using namespace Qt::StringLiterals;
    // Each value is filled into its own line before the lines are joined, so a "%1" inside the
    // organization cannot swallow the country. A field the name lacks still gets its line, with an
    // empty value.
    const QStringList lines = {
        UMessageDlg::tr("TXT_RID_INSTRUCTIONALTXT_CERTIFICATE_INFORMATION",
                        "Certificate information"),
        UMessageDlg::tr("TXT_RID_LIST_A_ORGANIZATION", "Organization: %1")
            .arg(namePart(signerName, "O="_L1)),
        UMessageDlg::tr("TXT_RID_LIST_A_COUNTRY", "Country: %1").arg(namePart(signerName, "C="_L1)),
    };
    J2ME_PLIX_MessageBox(displayName(suite), lines.join('\n'));
}

Question cancelQuestion(const J2ME_PLIX_MidletSuite& suite, Cancelling what)
{
    if (what == Cancelling::Install) {
        const QString text = UMessageDlg::tr(
            "FMT_RID_INSTRUCTIONALTXT_CANCELING_INSTALLATION_WILL_DELETE_ALL_INSTALLATION_FILES_FOR_1_CONTINUE",
            "Canceling this installation will delete all installation files for: "
            "%1. Are you sure you want to continue?");
        return yesOrNo(UMessageDlg::tr("TXT_RID_HEADER_INSTALL_CANCEL", "Install Cancel"),
                       text.arg(displayName(suite)));
    }

    // Update and UpdatePlacement share one text identifier and differ only in the English passed
    // with it: "for : %1" against "for: %1". Keep the %1 in both, as the suite's name is filled in
    // below.
    const QString text = UMessageDlg::tr(
        "FMT_RID_INSTRUCTIONALTXT_CANCELING_WILL_DELETE_ALL_UPDATE_FILES_FOR_1_ARE_YOU_SURE_YOU_WANT_TO_CONTINUE",
        what == Cancelling::Update
            ? "Canceling will delete all update files for : %1. Are you sure you want to continue?"
            : "Canceling will delete all update files for: %1. Are you sure you want to continue?");
    return yesOrNo(UMessageDlg::tr("TXT_RID_HEADER_UPDATE_CANCEL", "Update Cancel"),
                   text.arg(displayName(suite)));
}

} // namespace plix
