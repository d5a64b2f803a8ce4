#pragma once

#include "platform/base/export.h"
#include "platform/base/unique_fd.h"

#include <QByteArray>

/// The protected-content container. It is a label in front of unencrypted content, not real DRM:
///
///     UQXDRM1 <LF> kind <LF> MIME type <LF> content
namespace uqx::drm {

/// What a file is, as DRM_SP_File_DRM_Type() reports it.
enum Kind : int {
    Package = 2, ///< protected, and may be handed on to another device as it is
    ForwardLocked = 3,
    CombinedDelivery = 4,
    Plain = 5,   ///< an ordinary file
    Invalid = 6, ///< a container whose label is damaged
};

struct Label {
    Kind kind = Plain;
    QByteArray mimeType;
    qint64 contentOffset = 0;
};

/// The bytes of a container that holds `content`.
UQX_EXPORT QByteArray wrap(int kind, const QByteArray& mimeType, const QByteArray& content);

/// The label of an open file, whose position does not move. Whatever does not begin like a
/// container is `Plain`, and so is a pipe.
UQX_EXPORT Label readLabel(int fd);

/// Exchanges an open file for a descriptor that reads as its content: the same one for an ordinary
/// file, a copy in memory for a container. On failure there is none, and `errno` says why.
UQX_EXPORT UniqueFd unwrap(UniqueFd file);

} // namespace uqx::drm
