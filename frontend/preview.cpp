/*
 * Judges a descriptor before anything is installed: parses it, finds the installed copy it would
 * update, and puts the choice to the user. Both previews fill an Offer, refuse it unless it ends
 * up with a positive size, look up the installed copy, ask their own first question and then share
 * checkVersionAndSpace(). The lookup must come before the version check, which takes an empty
 * installedVersion to mean that nothing is installed. The Mode decides which questions are asked
 * and whether an equal version may pass.
 */
#include "frontend/preview.h"

#include "engine/installed_copy.h"
#include "engine/prompts.h"
#include "engine/questions.h"
#include "engine/status_messages.h"
#include "frontend/jar_url.h"
#include "frontend/package_format.h"
#include "frontend/space_check.h"
#include "package/byte_text.h"
#include "package/status.h"
#include "package/suite_properties.h"
#include "platform/base/phone_path.h"
#include "platform/setup/setup_utility.h"
#include "platform/toolkit/message_dialog.h"
#include "storage/device_layout.h"
#include "storage/file_io.h"
#include "storage/markers.h"
#include "storage/version.h"

#include <QDialog>
#include <QFileInfo>
#include <QStringList>

#include <optional>

using namespace plix;

namespace {

constexpr int kDefaultOtaTimeout = 5;

// CheckForUpdate skips the download question and refuses an equal version; the other two let the
// user confirm an equal one.
enum class Mode { Local, Download, CheckForUpdate };

/// A descriptor, and what the phone holds under the same name and vendor.
struct Offer {
    J2ME_PLIX_SuiteProperties jad;
    // Stays empty both before the lookup and when the lookup finds no copy.
    std::optional<QString> installedVersion;

    [[nodiscard]] QString name() const { return decodeByteText(jad.name); }
    [[nodiscard]] QString vendor() const { return decodeByteText(jad.vendor); }
    // A declared DRM size wins: 1200 with a JAR size of 1000 gives 1200, while 0 gives 1000. A
    // negative value is passed on, and the previews refuse it as not positive.
    [[nodiscard]] int size() const { return jad.drmFileSize != 0 ? jad.drmFileSize : jad.jarSize; }

    // Looks at the texts only. The previews leave `size` at 0 when this is false, so that their
    // one test for a positive size catches a missing text and a bad size alike.
    [[nodiscard]] bool isComplete() const
    {
        return !jad.name.isEmpty() && !jad.version.isEmpty() && !jad.vendor.isEmpty() &&
               !jad.jarUrl.isEmpty();
    }

    /// Finds the suite that an install would update, so that a suite of another vendor whose name
    /// merely begins the same is no update.
    int lookUpInstalledVersion()
    {
        const std::optional<InstalledCopy> copy = findInstalledCopy(jad, AM_Global::Phone);
        if (!copy)
            return Status::IoError;
        // Two outcomes must be told apart: no result at all is a failed lookup, while a copy that
        // still has the default id means that the suite is not installed.
        if (copy->id != InstalledCopy{}.id)
            installedVersion = copy->version;
        return Status::Ok;
    }
};

QString tr(const char* id, const char* english)
{
    return UMessageDlg::tr(id, english);
}

/// Shows the message of one code and returns another.
int refuse(int message, int result)
{
    J2ME_PLIX_Error_Message(message);
    return result;
}

QString notNull(const QString& text)
{
    // A null QString becomes an empty one that is not null, so callers can pass the text on
    // without that distinction.
    return text.isNull() ? "" : text;
}

/// A code that a download server understands, or the general failure.
int asDownloadStatus(int status)
{
    // Tested first, so that a descriptor that cannot be found is reported as a bad one, whatever
    // isOtaStatus() says of that code.
    if (status == Status::NotFound)
        return Status::InvalidDescriptor;
    return Status::isOtaStatus(status) ? status : Status::GeneralFailure;
}

Mode consumeUpdateMarker()
{
    const QString marker = checkForUpdateMarkerPath();
    if (!QFileInfo::exists(marker))
        return Mode::Download;
    // Removed before the descriptor is even looked at, so that the marker counts for a single
    // preview, including one that ends in a refusal.
    removeFile(marker);
    return Mode::CheckForUpdate;
}

/// Unlike J2ME_PLIX_GetDeviceRoot() this knows no default: an unset variable matches every path.
bool liesOn(AM_Global::Device device, const QString& path)
{
    return path.startsWith(uqx::environmentText(layoutOf(device)->rootVariable));
}

QString locationOf(const QString& path)
{
    if (liesOn(AM_Global::Phone, path))
        return tr("TXT_RID_LIST_A_PHONE", "Phone");
    if (liesOn(AM_Global::Card1, path))
        return tr("TXT_RID_LIST_A_REMOVABLE_MEMORY_CARD", "Removable memory card");
    // Any other path gives an empty text, which leaves the label in the dialog without a value.
    return {};
}

bool confirmDetails(QString title, const QStringList& lines, const QString& action)
{
    QString text = lines.join('\n');
    // Starts as a refusal, so that only a dialog that sets it lets the preview go on.
    bool accepted = false;
    J2ME_PLIX_ScrollDialog(text, title, action, tr("TXT_RID_SOFTKEY_CANCEL", "Cancel"), accepted);
    return accepted;
}

bool confirmInstall(const Offer& offer, const QString& jadPath)
{
    const QStringList lines{
        tr("FMT_RID_INSTRUCTIONALTXT_1_IS_NOT_CURRENTLY_INSTALLED_WOULD_YOU_LIKE_TO_INSTALL_THIS_APPLICATION",
           "%1 is not currently installed. Would you like to install this application?")
            .arg(offer.name()),
        tr("TXT_RID_EMPHASIS_VENDOR", "Vendor: ") + offer.vendor(),
        tr("TXT_RID_EMPHASIS_VERSION", "Version: ") + offer.jad.version,
        tr("TXT_RID_EMPHASIS_SIZE", "Size: ") + QString::number(offer.size()) + " bytes",
        tr("TXT_RID_EMPHASIS_STATUS", "Status: ") + locationOf(jadPath),
    };
    return confirmDetails(tr("TXT_RID_HEADER_INSTALL_APPLICATION", "Install Application"), lines,
                          tr("TXT_RID_OPTION_INSTALL", "Install"));
}

bool confirmDownload(const Offer& offer)
{
    const QStringList lines{
        tr("FMT_RID_INSTRUCTIONALTXT_INFORMATION_FOR_THE_FOLLOWING_APPLICATION_HAS_BEEN_RECEIVED_1",
           "Information for the following application has been received: %1")
            .arg(offer.name()),
        tr("FMT_RID_INSTRUCTIONALTXT_SIZE_1_2", "Size: %1 %2")
            .arg(QString::number(offer.size()), "bytes"),
        tr("FMT_RID_INSTRUCTIONALTXT_VENDOR_1", "Vendor: %1").arg(offer.vendor()),
        tr("FMT_RID_INSTRUCTIONALTXT_VERSION_1", "Version: %1").arg(offer.jad.version),
        tr("TXT_RID_INSTRUCTIONALTXT_WOULD_YOU_LIKE_TO_DOWNLOAD_INSTALLATION_FILES_NOW",
           "Would you like to download installation files now?"),
    };
    return confirmDetails(tr("TXT_RID_HEADER_DOWNLOAD_FILES", "Download Files"), lines,
                          tr("TXT_RID_OPTION_DOWNLOAD", "Download"));
}

bool confirmNewerVersion(const Offer& offer, const QString& installedVersion, Mode mode)
{
    const Question question =
        newerVersionQuestion(offer.name(), installedVersion, offer.jad.version);
    // Only an ordinary download builds its own dialog. Both ways use the texts of the same
    // Question, so a change of wording belongs in newerVersionQuestion().
    if (mode != Mode::Download)
        return ask(question);
    J2ME_PLIX_DoubleScreenDlg dialog(0, UMessageDlg::Question, question.title, question.text,
                                     question.accept, question.decline);
    // Any way of leaving the dialog other than accepting it counts as declining.
    return dialog.exec() == QDialog::Accepted;
}

int checkVersion(const Offer& offer, Mode mode)
{
    if (!offer.installedVersion)
        return Status::Ok;

    // The sign is that of installed against offered: 1.2 installed and 1.1 offered gives a
    // positive order, 1.0 installed and 1.1 offered a negative one.
    const int order = J2ME_PLIX_CompareVersion(*offer.installedVersion, offer.jad.version);
    // Must come before the next test, so that during an update check an older and an equal offer
    // both get the message that there is nothing newer.
    if (order >= 0 && mode == Mode::CheckForUpdate)
        return refuse(Status::NoNewerVersion, Status::GeneralFailure);
    if (order > 0)
        return refuse(Status::AlreadyInstalled, Status::GeneralFailure);

    // An order of 0 gets here only outside an update check; a negative one gets here in each mode.
    const bool confirmed = order == 0 ? ask(sameVersionQuestion(offer.name()))
                                      : confirmNewerVersion(offer, *offer.installedVersion, mode);
    return confirmed ? Status::Ok : Status::UserCancelled;
}

/// What both previews do once the user wants the suite.
int checkVersionAndSpace(const Offer& offer, Mode mode)
{
    int status = checkVersion(offer, mode);
    if (status == Status::Ok) {
        // The return value can be ignored, because _checkSpace() changes `status` when it fails
        // and leaves it at Ok when there is room. It runs only after the version questions, so a
        // user who declines sees no message about memory.
        _checkSpace(offer.jad.programSpace, offer.jad.dataSpace, offer.size(), offer.jad.dataSize,
                    status);
    }
    return status;
}

} // namespace

int J2ME_PLIX_ViewJad(const QString& jadPath, QString& jarName, int& size, bool& accepted)
{
    // The results are reset before the first return, so that a refusal cannot leave values of an
    // earlier call behind.
    jarName = "";
    size = 0;
    accepted = false;

    if (!isDescriptorFile(jadPath))
        return refuse(Status::MissingLocalDescriptor, Status::InvalidDescriptor);
    Offer offer;
    if (const int status = offer.jad.parseFile(jadPath); status != Status::Ok)
        return refuse(Status::InvalidLocalDescriptor, status);
    if (offer.isComplete())
        size = offer.size();
    if (size <= 0)
        return refuse(Status::InvalidLocalDescriptor, Status::InvalidDescriptor);
    if (const int status = offer.lookUpInstalledVersion(); status != Status::Ok)
        return status;

    // Declining is no error here: the result is Ok and `accepted` stays false. `size` keeps its
    // value.
    if (!confirmInstall(offer, jadPath))
        return Status::Ok;
    // A URL without a usable file name and one with an empty name are treated alike.
    jarName = jarNameInUrl(offer.jad.jarUrl).value_or("");
    if (jarName.isEmpty())
        return refuse(Status::GeneralFailure, Status::Ok);
    // Set before the version and space checks, so it can be true together with an error code. This
    // is why callers must test both.
    accepted = true;
    return checkVersionAndSpace(offer, Mode::Local);
}

int J2ME_PLIX_ViewJad_OTA(const QString& jadPath, const QString&, QString& jarUrl, int& size,
                          bool& accepted, QString& installNotifyUrl, QString& deliveryNotifyUrl,
                          int& otaTimeout)
{
    // Comes first, so that a descriptor that is refused below still uses up the marker.
    const Mode mode = consumeUpdateMarker();
    jarUrl = "";
    installNotifyUrl = "";
    size = 0;
    accepted = false;
    // Put in place before the setup is asked, so that the caller has a timeout even if the setup
    // leaves the value alone.
    otaTimeout = kDefaultOtaTimeout;
    SETUP_Utility::getJavaOTATimeout(otaTimeout);

    if (!isDescriptorFile(jadPath))
        return refuse(Status::InvalidDownloadLocation, Status::InvalidDescriptor);
    Offer offer;
    if (const int status = offer.jad.parseFile(jadPath); status != Status::Ok)
        return refuse(Status::InvalidDownload, asDownloadStatus(status));
    if (!offer.jad.isEmpty()) {
        installNotifyUrl = notNull(offer.jad.installNotify);
        deliveryNotifyUrl = notNull(offer.jad.drmDeliveryNotify);
    }
    // The URL and the size are handed over before the user is asked and stay set after a refusal,
    // so a caller must go by the result and not by a filled `jarUrl`.
    if (offer.isComplete()) {
        jarUrl = offer.jad.jarUrl;
        size = offer.size();
    }
    if (size <= 0)
        return refuse(Status::InvalidDownload, Status::InvalidDescriptor);
    if (const int status = offer.lookUpInstalledVersion(); status != Status::Ok)
        return asDownloadStatus(status);

    // The order of the operands matters: in an update check the left side is already true and the
    // question is not shown.
    accepted = mode == Mode::CheckForUpdate || confirmDownload(offer);
    if (!accepted)
        return Status::UserCancelled;
    const int status = checkVersionAndSpace(offer, mode);
    // Ok is what the shared checks return; the downloader waits for Success instead.
    return status == Status::Ok ? Status::Success : status;
}

// Receives the delivery URL in a local variable and drops it. All else, including the use of the
// marker, is as in the longer overload.
int J2ME_PLIX_ViewJad_OTA(const QString& jadPath, const QString& unused, QString& jarUrl, int& size,
                          bool& accepted, QString& installNotifyUrl, int& otaTimeout)
{
    QString deliveryNotifyUrl;
    return J2ME_PLIX_ViewJad_OTA(jadPath, unused, jarUrl, size, accepted, installNotifyUrl,
                                 deliveryNotifyUrl, otaTimeout);
}
