#pragma once

#include "package/export.h"
#include "platform/toolkit/main_widget.h"

class QTimer;

/// A picture that fills the screen for five seconds, once in the life of a process.
class PLIX_EXPORT J2ME_PLIX_SplashScreen : public UKbMainWidget {
    Q_OBJECT

public:
    static J2ME_PLIX_SplashScreen* instance();

    /// Shows the picture and returns at once. Only the first call does anything.
    void show();

public slots:
    void slotHide() { hide(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    J2ME_PLIX_SplashScreen();

    static bool mfirsttime;
    QTimer* timer;
};
