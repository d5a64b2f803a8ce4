#pragma once

#include <QString>

/// The translated texts that all "Memory Full" boxes have in common.
namespace plix {

QString memoryFullTitle();

/// What follows the box's first sentence when the suite declares its needs: an empty line, then one
/// line each for the memory required, the data space and the program space.
QString memoryFullDetails(qint64 requiredBytes, int dataSpace, int programSpace);

} // namespace plix
