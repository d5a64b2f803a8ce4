#pragma once

#include "package/export.h"

#include <QList>
#include <QString>

/// Reads the post list: the install reports of handed-over suites, which wait on the phone until
/// the next download. Appends each report's status and URL (a byte text) to the lists, oldest
/// first, and skips malformed lines. With `remove` the post list is deleted afterwards.
///
/// Returns 0, or -1 with the lists untouched when there is no readable post list.
PLIX_EXPORT int J2ME_JAM_GetQSDPost(QList<int>& statuses, QList<QString>& urls, bool remove);
