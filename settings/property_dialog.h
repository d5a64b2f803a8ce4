#pragma once

#include "package/export.h"
#include "platform/toolkit/detail_view.h"
#include "platform/toolkit/main_widget.h"
#include "platform/toolkit/nav_tab_widget.h"

#include <QDateTime>
#include <QPointer>
#include <QString>

#include <memory>

class J2ME_PLIX_Registry;
class UOptionsMenu;

/// What the caller knows about a suite. The texts are decoded text and are shown as they are.
struct JAVA_APP_PROP {
    int javaId = -1;
    QString name;
    QString size;
    QString installDate;
    char preloaded = 0; ///< 1 for a factory suite
};

/// The window with a suite's properties and, on a second tab, its certificate authority. It leads
/// on to the suite's web page and to the phone's memory overview.
class PLIX_EXPORT J2ME_PLIX_PropertyDialog : public UKbMainWidget {
    Q_OBJECT

public:
    /// The one window of the process. Closing only hides it.
    static J2ME_PLIX_PropertyDialog* instance();
    ~J2ME_PLIX_PropertyDialog() override;

    /// Shows the suite and returns at once. When its properties cannot be read, the window is
    /// hidden.
    void show(JAVA_APP_PROP& prop);

public slots:
    /// Hands the suite's information URL, if it has one, to the browser and hides the window.
    void slotGoToUrl();
    void slotRightBtnClick() { hide(); }
    void slotShowOptMenu();
    /// Asks the main menu, if it is running, for its memory overview.
    void slotViewMem();

private:
    J2ME_PLIX_PropertyDialog();

    /// Returns the suite's JAR path, which is empty when its properties cannot be read.
    QString addPropTab();
    void addUrlRow(UDetailView* view);
    void addInstallationRows(UDetailView* view);
    void addCertTab();

    // Each show() replaces the tabs and all that they hold; these pointers then turn null.
    QPointer<UNavTabWidget> tabs;
    USoftKey* cst;
    QPointer<UDetailView> certView;
    QPointer<UDetailItem> nameItem;
    QPointer<UDetailItem> vendorItem;
    QPointer<UDetailItem> versionItem;
    QPointer<UDetailItem> urlItem;
    QPointer<UDetailItem> typeItem;
    QPointer<UDetailItem> sizeItem;
    QPointer<UDetailItem> appsItem;
    QPointer<UDetailItem> storageItem;
    QPointer<UDetailItem> installedItem;
    std::unique_ptr<J2ME_PLIX_Registry> registry;
    QString url;
    int javaId = -1;
    QString name;
    QString size;
    QString installDate;
    char preloaded = 0;
    UOptionsMenu* menu;
};

/// The system clock in UTC, to the second. Returns 1, or 0 when it cannot be read.
PLIX_EXPORT int getCurrentTime(QDateTime& out);
