/*
 * Paints the icon set in code: a table pairs each known file name with a drawing function and a
 * pixmap size. A request looks in the application-wide QPixmapCache first and, on a miss, runs the
 * matching function on a fresh transparent pixmap. The drawing functions rely on the painter state
 * they are handed, antialiased and without a pen, and set whatever else they need themselves.
 */
#include "platform/toolkit/icon_reader.h"

#include "platform/toolkit/global.h"
#include "platform/toolkit/theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmapCache>

using namespace uqx;

namespace {

// The small icons are drawn on a square of this many units.
constexpr int kGrid = 18;

// The round cap matters for single points too: drawPoint() with this pen leaves a round dot as
// wide as the pen.
QPen stroke(const QColor& colour, qreal width)
{
    return {colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin};
}

/// Four tiles, one of them round: a suite of applications.
void drawSuite(QPainter& painter)
{
    painter.setBrush(Qt::white);
    for (const QPointF corner : {QPointF(1, 1), QPointF(1, 10), QPointF(10, 10)})
        painter.drawRoundedRect(QRectF(corner, QSizeF(7, 7)), 1.5, 1.5);
    painter.setBrush(theme::kWarm);
    painter.drawEllipse(QRectF(9.5, 0.5, 8, 8));
}

// Leaves the pen set for the sign, so that the caller can draw its lines straight away. The disc
// itself has no outline because the painter still has no pen at that point.
void drawDisc(QPainter& painter, const QColor& fill, const QColor& sign)
{
    painter.setBrush(fill);
    painter.drawEllipse(0, 0, kGrid, kGrid);
    painter.setPen(stroke(sign, 2.2));
}

void drawError(QPainter& painter)
{
    drawDisc(painter, theme::kAlarm, Qt::white);
    painter.drawLine(6, 6, 12, 12);
    painter.drawLine(12, 6, 6, 12);
}

void drawNotice(QPainter& painter)
{
    drawDisc(painter, Qt::white, theme::kAccent);
    painter.drawPoint(QPointF(9, 4.7));
    painter.drawLine(QPointF(9, 8.5), QPointF(9, 13.5));
}

void drawProperties(QPainter& painter)
{
    painter.setPen(stroke(theme::kAccent, 2));
    for (const int y : {4, 9, 14}) {
        painter.drawPoint(2, y);
        painter.drawLine(6, y, 16, y);
    }
}

/// A sheet with a seal.
void drawCertificate(QPainter& painter)
{
    painter.setPen(stroke(theme::kAccent, 1.5));
    painter.drawRoundedRect(QRectF(1, 2, 16, 11.5), 1.5, 1.5);
    painter.drawLine(4, 6, 13, 6);
    painter.drawLine(QLineF(4, 9.5, 7, 9.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::kWarm);
    painter.drawEllipse(QPointF(12.5, 13), 3.8, 3.8);
}

void drawSplash(QPainter& painter)
{
    constexpr QRect kScreen = UGlobal::getHomeR();
    QLinearGradient sky(kScreen.topLeft(), kScreen.bottomRight());
    sky.setColorAt(0, theme::kAccent);
    sky.setColorAt(1, theme::kDark);
    painter.fillRect(kScreen, sky);

    painter.setPen(Qt::white);
    painter.setFont(theme::font(QFont::Bold, 20));
    painter.drawText(QRect(0, 196, kScreen.width(), 40), Qt::AlignCenter, "Games & Apps");

    // The 18-unit grid becomes 90 pixels wide, so the left edge is (240 - 90) / 2 = 75. From y =
    // 90 the tiles reach down to 180, clear of the text that starts at 196.
    constexpr int kScale = 5;
    // The title needed a pen, but drawSuite() expects none and would outline its tiles in white.
    painter.setPen(Qt::NoPen);
    // Moving before scaling keeps the offset in screen pixels; the other way round it would be
    // multiplied by five.
    painter.translate(QPoint((kScreen.width() - kGrid * kScale) / 2, 90));
    painter.scale(kScale, kScale);
    drawSuite(painter);
}

struct Icon {
    const char* fileName;
    void (*draw)(QPainter&);
    QSize size = {kGrid, kGrid};
};

constexpr Icon kIcons[] = {
    {"fm_java_midlet_small.gif", drawSuite},
    {"Dialog_Error.gif", drawError},
    {"Dialog_Notice.gif", drawNotice},
    {"gen_properties_tab.gif", drawProperties},
    {"certificate_tab.gif", drawCertificate},
    {"splash_java_s_full.g", drawSplash, UGlobal::getHomeR().size()},
};

QPixmap drawIcon(const QString& fileName)
{
    for (const Icon& icon : kIcons) {
        if (fileName != QLatin1StringView(icon.fileName))
            continue;
        QPixmap pixmap(icon.size);
        // A new pixmap has undefined contents, so it must be cleared before the shapes are drawn.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        icon.draw(painter);
        painter.end();
        return pixmap;
    }
    return {};
}

} // namespace

// `cached` governs storing only: an icon that an earlier call has stored is returned even when it
// is false. Null pixmaps are not stored, so an unknown name is looked up in the table each time.
QPixmap RES_ICON_Reader::getIcon(const QString& fileName, bool cached)
{
    const QString key = "RES_ICON_Reader/" + fileName;
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = drawIcon(fileName);
    if (cached && !pixmap.isNull())
        QPixmapCache::insert(key, pixmap);
    return pixmap;
}
