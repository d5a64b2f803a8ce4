#pragma once

#include "package/export.h"
#include "platform/am/am_global.h"
#include "platform/toolkit/single_select_dialog.h"

#include <QString>

/// Asks whether a new application goes to phone memory or, when one is inserted, to the card.
class PLIX_EXPORT AM_InstallDlg : public USingleSelectDlg {
    Q_OBJECT

public:
    enum Type { NativePackage = 1, JavaSuite = 2 };

    /// `name` is shown in the question; the type and the size change nothing.
    AM_InstallDlg(Type type, const QString& name, int size, QWidget* parent = nullptr,
                  const char* widgetName = nullptr);

    /// Whether the device's application directory is there.
    static bool deviceMounted(AM_Global::Device device);

    /// The chosen AM_Global::Device, or -1 when no item is checked.
    int getDevice();

    /// The main-menu folder of native applications.
    QString getGroup() const;

protected:
    virtual void init(Type type, const QString& name);
};

namespace plix {

/// Whether suites may go onto the device now. A memory card being out leaves its mount point, a
/// bare folder of the phone's, where what is written would be lost, and hidden, once the card is
/// back.
[[nodiscard]] bool isDevicePresent(AM_Global::Device device);

} // namespace plix
