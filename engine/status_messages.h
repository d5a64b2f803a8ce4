#pragma once

#include "package/export.h"

#include <QString>

/// Shows the message of a status code (package/status.h) and returns once the user has closed it.
/// Success, cancellation and unknown codes show nothing. The text is not used.
PLIX_EXPORT void J2ME_PLIX_Error_Message(int code, const QString& text = {});
