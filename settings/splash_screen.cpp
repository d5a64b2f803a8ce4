/*
 * Fills the screen with a picture until a single-shot timer hides it. A static flag lets only the
 * first show() through.
 */
#include "settings/splash_screen.h"

#include "platform/toolkit/global.h"
#include "platform/toolkit/icon_reader.h"

#include <QPainter>
#include <QTimer>

#include <chrono>
#include <utility>

namespace {
constexpr std::chrono::seconds kDisplayTime(5);
}

bool J2ME_PLIX_SplashScreen::mfirsttime = true;

J2ME_PLIX_SplashScreen::J2ME_PLIX_SplashScreen() : timer(new QTimer(this))
{
    setGeometry(UGlobal::getHomeR());
    setFullScreenMode(true, 0);
    timer->setSingleShot(true);
    // Qt's default coarse timer may be off by 5 percent, a quarter of a second here.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, &J2ME_PLIX_SplashScreen::slotHide);
}

J2ME_PLIX_SplashScreen* J2ME_PLIX_SplashScreen::instance()
{
    static auto* const window = new J2ME_PLIX_SplashScreen;
    return window;
}

void J2ME_PLIX_SplashScreen::show()
{
    // Reads and clears the flag in one step, so a second call returns before it could restart the
    // timer.
    if (!std::exchange(mfirsttime, false))
        return;
    UKbMainWidget::show();
    raise();
    timer->start(kDisplayTime);
}

void J2ME_PLIX_SplashScreen::paintEvent(QPaintEvent*)
{
    QPainter(this).drawPixmap(0, 0, RES_ICON_Reader::getIcon("splash_java_s_full.g", true));
}
