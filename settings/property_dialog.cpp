/*
 * Shows a suite's properties on one tab and its certificate issuer on another. show() copies the
 * caller's data into members, creates a new tab widget and fills it through addPropTab() and
 * addCertTab(). The members have to be set first, because the rows are built from them.
 * addUrlRow() leaves the decoded address in url, where slotGoToUrl() later finds it.
 * getCurrentTime() stands apart and uses none of the window's state.
 */
#include "settings/property_dialog.h"

#include "package/byte_text.h"
#include "package/status.h"
#include "platform/am/launcher_interface.h"
#include "platform/qcop/qcop_channel.h"
#include "platform/toolkit/global.h"
#include "platform/toolkit/icon_reader.h"
#include "platform/toolkit/options_menu.h"
#include "platform/toolkit/soft_key.h"
#include "storage/devices.h"
#include "storage/file_io.h"
#include "storage/markers.h"
#include "storage/registry.h"
#include "storage/suite_queries.h"

#include <QDataStream>
#include <QUuid>

#include <ctime>

using namespace plix;

namespace {

using Self = J2ME_PLIX_PropertyDialog;

constexpr QUuid browserAppUid(0x95ffa462, 0x7e2f, 0x49a9, 0x9e, 0x6d, 0xf8, 0xf6, 0x3b, 0x2f, 0x3c,
                              0x40);
constexpr char kMainMenuChannel[] = "AM_MainMenuChannel";

QString midletCountText(int suiteId)
{
    QList<QString> names;
    const int count = J2ME_PLIX_GetMIDlets(suiteId, names);
    // A count of zero or less gives an empty text, so the row shows no number.
    return count > 0 ? QString::number(count) : QString();
}

QString storageText(int suiteId)
{
    AM_Global::Device device{};
    J2ME_PLIX_GetDeviceById(suiteId, device);
    if (device == AM_Global::Phone)
        return Self::tr("TXT_RID_STANDARD_PHONE", "Phone");
    // Both card slots read the same; a device that is neither phone nor card leaves the row's
    // value empty.
    if (device == AM_Global::Card1 || device == AM_Global::Card2)
        return Self::tr("TXT_RID_STANDARD_MEMORY_CARD", "Memory Card");
    return {};
}

} // namespace

J2ME_PLIX_PropertyDialog::J2ME_PLIX_PropertyDialog()
    : cst(new USoftKey(USoftKey::kTwoKeys, this)), menu(new UOptionsMenu(this, UStyle::OptionsMenu))
{
    setGeometry(UGlobal::getHomeR());
    setSoftKey(cst);
    cst->setOptionsMenu(menu);
    connect(cst, &USoftKey::rightClicked, this, &Self::slotRightBtnClick);
    connect(menu, &UOptionsMenu::aboutToShow, this, &Self::slotShowOptMenu);
    connect(this, &UKbMainWidget::clearKeyClicked, this, &Self::slotRightBtnClick);
}

J2ME_PLIX_PropertyDialog::~J2ME_PLIX_PropertyDialog() = default;

J2ME_PLIX_PropertyDialog* J2ME_PLIX_PropertyDialog::instance()
{
    static auto* const window = new J2ME_PLIX_PropertyDialog;
    return window;
}

void J2ME_PLIX_PropertyDialog::show(JAVA_APP_PROP& prop)
{
    javaId = prop.javaId;
    name = prop.name;
    size = prop.size;
    installDate = prop.installDate;
    preloaded = prop.preloaded;
    // addPropTab() may return before it reaches the URL row. Without this, slotGoToUrl() could
    // then still open the previous suite's address.
    url.clear();
    setTitle(name);

    tabs = new UNavTabWidget(this, UStyle::Tabs);
    setContentWidget(tabs);
    // The property tab comes first because its result decides whether the window is shown; on
    // failure the certificate tab is not built.
    if (addPropTab().isEmpty()) {
        hide();
        return;
    }
    addCertTab();

    cst->setText(USoftKey::Left, tr("TXT_RID_SOFTKEY_OPTIONS", "Options"));
    cst->setText(USoftKey::Right, tr("TXT_RID_SOFTKEY_BACK", "Back"));
    UKbMainWidget::show();
}

QString J2ME_PLIX_PropertyDialog::addPropTab()
{
    auto* view = new UDetailView(tabs, UStyle::DetailView);
    view->setParser(UStructureDataParser("text/x-url"));
    tabs->addTab(view, RES_ICON_Reader::getIcon("gen_properties_tab.gif", true), {});
    nameItem = view->appendItem(tr("TXT_RID_EMPHASIS_NAME", "Name:"), name);

    QString description, vendor, version, domain, signer, jarPath;
    if (J2ME_PLIX_GetJavaProperties(javaId, description, vendor, version, domain, signer,
                                    jarPath) != Status::Ok)
        return {};
    // Vendor and version come from storage as byte text and need decoding, unlike the name, which
    // the caller passes already decoded.
    vendorItem = view->appendItem(tr("TXT_RID_EMPHASIS_VENDOR", "Vendor:"), decodeByteText(vendor));
    versionItem =
        view->appendItem(tr("TXT_RID_EMPHASIS_VERSION", "Version:"), decodeByteText(version));
    addUrlRow(view);
    addInstallationRows(view);
    // The path is not displayed. show() only tests whether it is empty, so an empty path hides the
    // window even if the query succeeded.
    return jarPath;
}

void J2ME_PLIX_PropertyDialog::addUrlRow(UDetailView* view)
{
    registry = std::make_unique<J2ME_PLIX_Registry>(javaId);
    // Has to run before infoUrl is read below.
    registry->parseRegistry();
    // The registry holds the descriptor's byte text encoded once more.
    url = decodeByteText(decodeByteText(registry->infoUrl));

    urlItem = view->appendItem(tr("TXT_RID_EMPHASIS_URL", "URL:"), url);
    view->enableRecognition(urlItem);
    // The view is new at each show(), so the connection is made once per view and does not pile
    // up.
    connect(view, &UDetailView::returnPressed, this, &Self::slotGoToUrl);
}

void J2ME_PLIX_PropertyDialog::addInstallationRows(UDetailView* view)
{
    // Only the value 1 reads as preloaded; any other value reads as installed.
    typeItem = view->appendItem(tr("TXT_RID_EMPHASIS_TYPE", "Type:"),
                                preloaded == 1 ? tr("TXT_RID_STANDARD_PRELOADED", "Preloaded")
                                               : tr("TXT_RID_STANDARD_INSTALLED", "Installed"));
    sizeItem = view->appendItem(tr("TXT_RID_EMPHASIS_SIZE", "Size:"), size);
    appsItem =
        view->appendItem(tr("TXT_RID_EMPHASIS_APPLICATIONS_IN_SUITE", "Applications in Suite:"),
                         midletCountText(javaId));
    storageItem = view->appendItem(tr("TXT_RID_EMPHASIS_STORAGE", "Storage:"), storageText(javaId));
    installedItem = view->appendItem(tr("TXT_RID_EMPHASIS_INSTALLED", "Installed:"), installDate);
}

void J2ME_PLIX_PropertyDialog::addCertTab()
{
    certView = new UDetailView(tabs, UStyle::DetailView);
    QString ca;
    // A failed query and an empty authority show the same "no certificate" text. Otherwise each
    // semicolon starts a new line, so "A;B" takes two lines.
    if (J2ME_PLIX_GetDomainCA(javaId, ca) == Status::Ok && !ca.isEmpty())
        certView->appendItem(tr("TXT_RID_SETTING_A_ISSUER", "Issuer:"),
                             decodeByteText(ca).replace(';', '\n'));
    else
        certView->appendItem(
            {}, tr("TXT_RID_STANDARD_NO_CERTIFICATE_EXISTS", "No certificate exists."));
    tabs->addTab(certView, RES_ICON_Reader::getIcon("certificate_tab.gif", true), {});
}

void J2ME_PLIX_PropertyDialog::slotGoToUrl()
{
    // A suite without a URL still has the row, so Return can arrive here with nothing to open; the
    // window then stays.
    if (url.isEmpty())
        return;
    removeFile(checkForUpdateMarkerPath());
    AM_LauncherInterface::autoOpenWithAnotherApp(browserAppUid, url, true);
    hide();
}

void J2ME_PLIX_PropertyDialog::slotShowOptMenu()
{
    // The menu is refilled each time it is about to open; without clearing, it would gain one more
    // "View Memory" at every opening.
    menu->clear();
    menu->insertItem(tr("TXT_RID_OPTION_VIEW_MEMORY", "View Memory"), [this] { slotViewMem(); });
}

void J2ME_PLIX_PropertyDialog::slotViewMem()
{
    if (!QCopChannel::isRegistered(kMainMenuChannel))
        return;
    // Streamed as a C string, the name has the closing zero that the receiver expects.
    QByteArray data;
    // The stream writes a 32-bit length and then the characters with their zero: 18 characters
    // give the length 19 and 23 bytes in all.
    QDataStream(&data, QDataStream::WriteOnly) << kMainMenuChannel;
    QCopChannel::send(kMainMenuChannel, "SHOWMEMORY", data);
}

int getCurrentTime(QDateTime& out)
{
    const std::time_t now = std::time(nullptr);
    // time() reports failure as -1; out is then left untouched.
    if (now == -1)
        return 0;
    out = QDateTime::fromSecsSinceEpoch(now, Qt::UTC);
    return out.isValid() ? 1 : 0;
}
