/*
 * Turns a status code into a dialog for the user. A translatable string is a constant pair of
 * identifier and English text, and one table joins a code to an optional title and a body. The
 * public function looks the code up, translates what it finds and shows a titled message box or,
 * where the row has no title, an information notice. A code without a row ends silently, so a new
 * status that the user should hear of needs a row here.
 */
#include "engine/status_messages.h"

#include "engine/prompts.h"
#include "package/status.h"
#include "platform/toolkit/notice_dialog.h"

#include <algorithm>

using namespace plix::Status;

namespace {

// Holds bare pointers to string literals, which live as long as the program, so that the whole
// table can be a compile-time constant.
struct Text {
    const char* id;
    const char* english;

    // Translates at the time of the call. The constants exist before any translation can be
    // loaded, so they cannot hold translated text themselves.
    [[nodiscard]] QString translated() const { return UNoticeDlg::tr(id, english); }
};

// Rows refer to the two titles by address, so these must stay objects with static storage.
constexpr Text kInstallTitle{"TXT_RID_HEADER_INSTALLATION_FAILED", "Installation Failed"};
constexpr Text kDownloadTitle{"TXT_RID_HEADER_DOWNLOAD_FAILED", "Download Failed"};

constexpr Text kFailed{"TXT_RID_INSTRUCTIONALTXT_INSTALLATION_FAILED", "Installation failed."};
constexpr Text kInvalidFile{
    "TXT_RID_INSTRUCTIONALTXT_THE_INSTALLATION_YOU_ARE_ATTEMPTING_FAILED_DUE_TO_AN_INVALID_FILE_TYPE",
    "The installation you are attempting failed due to an invalid file. Please try again."};
constexpr Text kFilesMissing{
    "TXT_RID_INSTRUCTIONALTXT_APPLICATION_CANNOT_BE_INSTALLED_BECAUSE_ONE_OR_MORE_OF_THE_REQUIRED_FILES_ARE_MISSING",
    "This application cannot be installed because one or more of the required files are missing."};
// The compiler joins the two English literals, so the space that ends the first must stay: without
// it the text would read "applicationis not compatible".
constexpr Text kIncompatible{
    "TXT_RID_INSTRUCTIONALTXT_INSTALLATION_YOU_ARE_ATTEMPTING_FAILED_BECAUSE_THIS_APPLICATION_IS_NOT_COMPATIBLE_WITH_THIS_DEVICE",
    "The installation you are attempting failed because this application "
    "is not compatible with this device. Please try again."};
constexpr Text kBadCertificate{
    "TXT_RID_INSTRUCTIONALTXT_THE_INSTALLATION_FAILED_BECAUSE_THE_CERTIFICATE_IS_INVALID",
    "This installation failed because the certificate is invalid. Please try again."};
constexpr Text kNotAuthorized{
    "TXT_RID_INSTRUCTIONALTXT_INSTALLATION_FAILED_APPLICATION_NOT_AUTHORIZED_TO_RUN_ON_THIS_DEVICE",
    "Installation failed because this application is not authorized to run on this device."};
constexpr Text kCannotRegister{
    "TXT_RID_INSTRUCTIONALTXT_INSTALLATION_YOU_ARE_ATTEMPTING_FAILED_BECAUSE_THE_APPLICATION_WAS_UNABLE_TO_REGISTER",
    "The installation you are attempting failed because the application "
    "was unable to register with the network. Please try again."};
constexpr Text kCorrupt{
    "TXT_RID_INSTRUCTIONALTXT_APPLICATION_CANNOT_BE_INSTALLED_BECAUSE_THE_INSTALLER_FILES_ARE_CORRUPT",
    "This application cannot be installed because the installer files are corrupt."};
constexpr Text kExists{"TXT_RID_INSTRUCTIONALTXT_THIS_APPLICATION_ALREADY_EXISTS_ON_YOUR_PHONE",
                       "This application already exists on your phone."};
constexpr Text kMoved{
    "TXT_RID_INSTRUCTIONALTXT_YOU_HAVE_SUCCESSFULLY_MOVED_THE_SELECTED_APPLICATION",
    "You have successfully moved the selected application."};
constexpr Text kNotMoved{
    "TXT_RID_INSTRUCTIONALTXT_THE_SELECTED_APPLICATION_WAS_NOT_ABLE_TO_BE_MOVED",
    "The selected application was not able to be moved. Please try again."};
constexpr Text kNoNewerVersion{"TXT_RID_INSTRUCTIONALTXT_THERE_IS_NO_NEWER_VERSION_AVAILABLE",
                               "There is no newer version available."};
constexpr Text kInvalidDownload{
    "TXT_RID_INSTRUCTIONALTXT_THE_DOWNLOAD_YOU_ARE_ATTEMPTING_FAILED_DUE_TO_AN_INVALID_FILE_TYPE",
    "The download you are attempting failed due to an invalid file. Please try again."};
constexpr Text kInvalidLocation{
    "TXT_RID_INSTRUCTIONALTXT_THE_DOWNLOAD_YOU_ARE_ATTEMPTING_FAILED_DUE_TO_AN_INVALID_FILE_LOCATION",
    "The download you are attempting failed due to an invalid file locaion. Please try again."};

/// A local failure that only callers report; nothing in this library returns it.
constexpr int kCallerFailure = -8;

/// A message without a title is shown as a notice.
struct Message {
    // The lookup key. The first row that has it wins, so a second row for the same code would
    // never be shown.
    int code;
    // Null chooses the notice instead of the titled box.
    const Text* title;
    Text body;
};

// Rows may stand in any order, as the lookup tries them one by one. There is no fallback row,
// which is why codes that share the plain "Installation failed." are still listed singly: taking
// one out would silence it. For example, -8 matches the row of kCallerFailure and shows that text
// under "Installation Failed".
constexpr Message kMessages[] = {
    {Failed, &kInstallTitle, kFailed},
    {IoError, &kInstallTitle, kFailed},
    {NoIdLeft, &kInstallTitle, kFailed},
    {NotFound, &kInstallTitle, kInvalidFile},
    {SuiteRunning, &kInstallTitle, kFailed},
    {kCallerFailure, &kInstallTitle, kFailed},
    {AlreadyPreloaded, &kInstallTitle, kFailed},
    {InsufficientMemory, &kInstallTitle, kFailed},
    {LossOfService, &kInstallTitle, kFailed},
    {JarSizeMismatch, &kInstallTitle, kInvalidFile},
    {AttributeMismatch, &kInstallTitle, kInvalidFile},
    {InvalidDescriptor, &kInstallTitle, kInvalidFile},
    {InvalidJar, &kInstallTitle, kFilesMissing},
    {IncompatibleProfile, &kInstallTitle, kIncompatible},
    {AuthenticationFailure, &kInstallTitle, kBadCertificate},
    {AuthorizationFailure, &kInstallTitle, kNotAuthorized},
    {PushRegistrationFailure, &kInstallTitle, kCannotRegister},
    {UnsupportedPackage, &kInstallTitle, kFailed},
    {CorruptInstaller, &kInstallTitle, kCorrupt},
    {AlreadyInstalled, nullptr, kExists},
    {Moved, nullptr, kMoved},
    {NotMoved, nullptr, kNotMoved},
    {InvalidFile, &kInstallTitle, kInvalidFile},
    {NoNewerVersion, nullptr, kNoNewerVersion},
    {GeneralFailure, &kInstallTitle, kFailed},
    {InvalidDownload, &kDownloadTitle, kInvalidDownload},
    {InvalidDownloadLocation, &kDownloadTitle, kInvalidLocation},
    {InvalidLocalDescriptor, &kInstallTitle, kInvalidFile},
    {MissingLocalDescriptor, &kInstallTitle, kInvalidFile},
};

} // namespace

void J2ME_PLIX_Error_Message(int code, const QString&)
{
    // The projection compares `code` with the code of each row. A miss gives the end of the array,
    // which must not be dereferenced, hence the check before the row is used.
    const Message* const message = std::ranges::find(kMessages, code, &Message::code);
    if (message == std::end(kMessages))
        return;

    // An empty body suppresses only the untitled notice; a row with a title opens its box whatever
    // the body holds.
    const QString body = message->body.translated();
    if (message->title)
        J2ME_PLIX_MessageBox(message->title->translated(), body);
    else if (!body.isEmpty())
        UNoticeDlg(UNoticeDlg::Information, body, {}).exec();
}
