#pragma once

#include "package/suite_properties.h"
#include "platform/am/am_global.h"

#include <QString>

#include <optional>

namespace plix {

/// An installed suite that a new one with the same name and vendor would replace.
struct InstalledCopy {
    AM_Global::Device device = AM_Global::NoDevice;
    int id = -1; ///< -1 when there is none
    QString version = "";
};

/// Looks for the suite that an install onto `target` updates: on that device first, then on the
/// others, but in the factory area only for a preload there. Name and vendor must each equal the
/// manifest's as a whole; a factory suite is known by its name alone. The default value when the
/// suite is not installed; nothing when the target's index cannot be read. Another device whose
/// index cannot be read is passed over.
std::optional<InstalledCopy> findInstalledCopy(const J2ME_PLIX_SuiteProperties& manifest,
                                               AM_Global::Device target);

} // namespace plix
