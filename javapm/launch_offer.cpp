// The offer to launch a suite that has just been installed.

#include "javapm/java_package_manager.h"
#include "package/byte_text.h"
#include "package/status.h"
#include "platform/am/launcher_interface.h"
#include "platform/toolkit/list_box.h"
#include "platform/toolkit/message_dialog.h"
#include "platform/toolkit/single_select_dialog.h"
#include "storage/suite_queries.h"

#include <QUuid>

#include <optional>

using namespace plix;

namespace {

constexpr char kJavaLauncher[] = "{52cf9003-ee08-442d-ab8f-d73ab537b2e8}";

QString offerTitle()
{
    return UMessageDlg::tr("TXT_RID_HEADER_INSTALL_SUCCESSFUL", "Install Successful");
}

QString withLaunchQuestion(const QString& news)
{
    return news + "\n\n" +
           UMessageDlg::tr("TXT_RID_INSTRUCTIONALTXT_WOULD_YOU_LIKE_TO_LAUNCH_THE_APPLICATION_NOW",
                           "Would you like to launch the application now?");
}

bool wantsOnlyMidlet(const QString& suiteName)
{
    const QString news = UMessageDlg::tr(
        "FMT_RID_INSTRUCTIONALTXT_1_HAS_BEEN_SUCCESSFULLY_INSTALLED_WOULD_YOU_LIKE_TO_LAUNCH_THE_APPLICATION_NOW",
        "%1 has been successfully installed. The application is "
        "now located in Games on the Main Menu.");
    UMessageDlg dialog(offerTitle(), withLaunchQuestion(news.arg(suiteName)),
                       UMessageDlg::Confirmation);
    return dialog.exec() == QDialog::Accepted;
}

/// The index of the MIDlet that the user wants to launch, if any.
std::optional<int> chooseMidlet(const QString& suiteName, const QList<QString>& midletNames)
{
    const QString news = UMessageDlg::tr(
        "FMT_RID_INSTRUCTIONALTXT_1_HAS_BEEN_SUCCESSFULLY_INSTALLED_THE_APPLICATION_SUITE_IS_NOW_LOCATED_IN_GAMES_ON_THE_MAIN_MENU",
        "%1 has been successfully installed. The application suite is now located "
        "in Games on the Main Menu.");
    USingleSelectDlg dialog(nullptr, "Select_to_run_dlg");
    dialog.setTitle(offerTitle());
    dialog.setInstructText(withLaunchQuestion(news.arg(suiteName)));
    UListBox& list = *dialog.getListBox();
    // Rows are added in the order of the names, so row 2 is MIDlet 2. The search below and the
    // caller's choice of class both rest on that, so the list must not be sorted or filtered.
    for (const QString& name : midletNames)
        list.appendItem(decodeByteText(name));

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    for (int index = 0; index < midletNames.size(); ++index) {
        if (list.item(index)->isChecked())
            return index;
    }
    // Accepting with no row checked ends like a cancel. So does an empty list of names, for which
    // the loop has nothing to look at.
    return std::nullopt;
}

void launch(const QString& arguments)
{
    AM_LauncherInterface::autoOpenWithAnotherApp(QUuid(kJavaLauncher), arguments, true);
}

} // namespace

void J2ME_PLIX_PackageManager::popupLaunchDlg(int suiteId)
{
    QString storedName;
    // An identifier below 1 or a suite without a readable name ends the offer silently, before any
    // dialog.
    if (suiteId < 1 || J2ME_PLIX_GetSuiteNameBySuiteID(suiteId, storedName) != Status::Ok)
        return;
    const QString suiteName = decodeByteText(storedName);
    QList<QString> names;
    QList<QString> classes;
    // The results are not looked at: what counts below is how many names the list holds.
    J2ME_PLIX_GetMIDlets(suiteId, names);
    J2ME_PLIX_GetMIDletClass(suiteId, classes);

    const QString arguments = "-launch " + QString::number(suiteId);
    // One MIDlet needs no choice, so suite 7 is launched with "-launch 7" alone. Any other number,
    // zero included, goes to the selection list.
    if (names.size() == 1) {
        if (wantsOnlyMidlet(suiteName))
            launch(arguments);
    } else if (const std::optional<int> index = chooseMidlet(suiteName, names)) {
        // Names and classes are matched by position: index 1 in suite 7 gives "-launch 7 -class "
        // and the second class. value() yields an empty string where the class list is shorter,
        // instead of reading past its end.
        launch(arguments + " -class " + classes.value(*index));
    }
}
