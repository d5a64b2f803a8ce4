#pragma once

#include "platform/base/export.h"
#include "platform/drm/container.h"

#include <QByteArray>

/// The kind of content that the file holds. A file that cannot be read counts as `Plain`, which
/// leaves the error to whoever opens it.
UQX_EXPORT uqx::drm::Kind DRM_SP_File_DRM_Type(const char* path);

/// The MIME type of a protected file's content; empty for any other file.
UQX_EXPORT QByteArray DRM_SP_File_Mime_Type(const char* path);
