#pragma once

#include "package/export.h"
#include "platform/am/am_global.h"

#include <QString>

// Where the storage devices and their Java trees lie. Every answer is taken from the environment at
// the moment of the call; a variable that is empty counts as unset. All texts are paths.

/// The device's mount root. Factory suites share the phone's; an unknown device has the empty text.
PLIX_EXPORT QString J2ME_PLIX_GetDeviceRoot(AM_Global::Device device);

/// The root of the device's suite tree; the empty text for an unknown device.
PLIX_EXPORT QString J2ME_PLIX_GetJavaHome(AM_Global::Device device);

/// The directory that holds the crash-recovery markers, whatever device a suite goes to.
PLIX_EXPORT QString J2ME_PLIX_GetMidpHome();

/// The Java runtime's own working directory.
PLIX_EXPORT QString J2ME_PLIX_GetMidpSysDir();

/// Always true. Whether a card is really inserted is the install-location chooser's question.
PLIX_EXPORT bool J2ME_PLIX_IsDeviceMounted(AM_Global::Device device);

/// The device whose identifier range holds `id`. Gives 0, or -4 and the device -1 when none does.
PLIX_EXPORT int J2ME_PLIX_GetDeviceById(int id, AM_Global::Device& device);
