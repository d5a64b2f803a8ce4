#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>

/// The one look of the toolkit.
namespace uqx::theme {

constexpr QColor kAccent(0x1f, 0x6f, 0x8b);
constexpr QColor kDark(0x16, 0x2a, 0x38);
constexpr QColor kPaper(0xfb, 0xfc, 0xfd);
constexpr QColor kInk(0x1b, 0x24, 0x2c);
constexpr QColor kFaintInk(0x9c, 0xa6, 0xae);
constexpr QColor kRule(0xdd, 0xe3, 0xe8);
constexpr QColor kCursor(0xd3, 0xe9, 0xf1);
constexpr QColor kWarm(0xf2, 0xa5, 0x41);
constexpr QColor kAlarm(0xd6, 0x45, 0x3d);

constexpr int kGap = 8;
constexpr QMargins kBarMargins(kGap, 6, kGap, 6);
constexpr QMargins kTextMargins(kGap, 10, kGap, 10);

/// Sizes are in pixels, so that a screen looks the same at any resolution of the display. Names
/// in Chinese or Japanese take their glyphs from the second family, which has the CJK ideographs
/// and the kana.
inline QFont font(QFont::Weight weight = QFont::Normal, int pixelSize = 13)
{
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace uqx::theme
