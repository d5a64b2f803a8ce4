#pragma once

#include <QString>

namespace plix {

/// The file that a MIDlet-Jar-URL (a byte text) points to, as decoded text: from the last slash or
/// backslash up to and including ".jar", or else ".dcf", in any case. A query after it is dropped.
/// Empty when the URL names no such file.
QString jarNameInUrl(const QString& jarUrl);

} // namespace plix
