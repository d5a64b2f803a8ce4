#pragma once

#include <QString>

#include <optional>

namespace plix {

/// The file that a MIDlet-Jar-URL (a byte text) points to, as decoded text: from the last slash or
/// backslash up to and including ".jar", or else ".dcf", in any case. A query after it is dropped.
/// Nothing when the URL has neither extension; empty when no name stands before it.
std::optional<QString> jarNameInUrl(const QString& jarUrl);

} // namespace plix
