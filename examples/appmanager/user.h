#pragma once

#include "examples/appmanager/request.h"
#include "platform/simulator/dialog_driver.h"

#include <QApplication>
#include <QString>

#include <memory>
#include <optional>

namespace appmanager {

/// The GUI and whoever answers its dialogs: a person at the display, or with --yes this object,
/// which prints and accepts them. Either way it saves their pictures when asked to.
class User {
public:
    explicit User(const Request& request);

    /// Attends to a window that is not modal, until it is closed. False when it is not open.
    bool visit(QWidget* window);

private:
    void notice(const uqx::Screen& screen);
    void record(const uqx::Screen& screen) const;

    const std::optional<QString> m_screens;
    const std::unique_ptr<QApplication> m_application;
    const bool m_automatic;
    uqx::DialogDriver m_driver;
    qsizetype m_screensSeen = 0;
};

} // namespace appmanager
