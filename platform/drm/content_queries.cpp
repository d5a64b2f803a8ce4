#include "platform/drm/content_queries.h"

#include <fcntl.h>

namespace {

uqx::drm::Label labelOf(const char* path)
{
    // by path: the platform's query reads the file that its caller names, and only its label
    const uqx::UniqueFd file(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    return file ? uqx::drm::readLabel(file.get()) : uqx::drm::Label();
}

} // namespace

uqx::drm::Kind DRM_SP_File_DRM_Type(const char* path)
{
    return labelOf(path).kind;
}

QByteArray DRM_SP_File_Mime_Type(const char* path)
{
    return labelOf(path).mimeType;
}
