#pragma once

#include <QString>

#include <optional>

/// The small files by which one process, or one boot, tells the next what is going on.
namespace plix {

/// The crash-recovery markers. One of them exists while a transaction runs, so one that is found at
/// any other time tells of an interrupted transaction.
enum class Marker { Install, Update };

/// The suites of an update; the two are the same when it stays on its device.
struct UpdateIds {
    int oldId = -1;
    int newId = -1;
};

/// Each makes the markers' directory when it is missing and writes the marker in one step.
[[nodiscard]] bool writeInstallMarker(int id);
[[nodiscard]] bool writeUpdateMarker(UpdateIds ids);

/// Each gives nothing when the marker is missing or damaged.
std::optional<int> readInstallMarker();
std::optional<UpdateIds> readUpdateMarker();

/// True when the marker is gone afterwards, also when there was none.
bool removeMarker(Marker marker);

/// Exists while the user is looking for a newer version of a suite. Another program creates it.
QString checkForUpdateMarkerPath();

} // namespace plix
