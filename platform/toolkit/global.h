#pragma once

#include "platform/base/export.h"

#include <QRect>

/// The areas of the phone's screen.
class UQX_EXPORT UGlobal {
public:
    /// The area that applications have to themselves: the whole screen.
    static constexpr QRect getHomeR() { return {0, 0, 240, 320}; }

    /// The soft-key bar, at the foot of the home area.
    static constexpr QRect getCstR() { return {0, 292, 240, 28}; }
};

/// The skins that a phone's theme may give to widgets. This toolkit has one look for them all.
enum class UStyle { Form = 23, Tabs = 52, OptionsMenu = 54, PopupList = 58, DetailView = 72 };
