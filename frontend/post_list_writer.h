#pragma once

#include <QString>

namespace plix {

/// Queues an install report for J2ME_JAM_GetQSDPost(). The URL is a byte text; a suite without one
/// wants no report, so nothing is written. False when the post list cannot be written.
bool appendToPostList(int status, const QString& installNotifyUrl);

} // namespace plix
