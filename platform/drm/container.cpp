/*
 * Puts a label in front of content and turns labelled files back into that content. unwrap() asks
 * readLabel() for the kind: a plain file passes through, a damaged container fails with EBADMSG,
 * and any other is copied into memory from the label's content offset.
 */
#include "platform/drm/container.h"

#include <QList>

#include <array>
#include <cerrno>

#include <sys/mman.h>
#include <sys/sendfile.h>

namespace uqx::drm {
namespace {

constexpr QByteArrayView kMagic = "UQXDRM1\n";
constexpr size_t kMaxLabelSize = 256;
constexpr size_t kCopyChunkSize = 1 << 20;

UniqueFd copyToMemory(int source, off_t offset)
{
    UniqueFd copy(::memfd_create("drm-content", MFD_CLOEXEC));
    if (!copy)
        return {};
    while (const ssize_t count = ::sendfile(copy.get(), source, &offset, kCopyChunkSize)) {
        if (count < 0 && errno != EINTR)
            return {};
    }
    // Copying left the position at the end, so it goes back to 0 for the reader.
    return ::lseek(copy.get(), 0, SEEK_SET) == 0 ? std::move(copy) : UniqueFd();
}

} // namespace

QByteArray wrap(int kind, const QByteArray& mimeType, const QByteArray& content)
{
    return kMagic.toByteArray() + QByteArray::number(kind) + '\n' + mimeType + '\n' + content;
}

Label readLabel(int fd)
{
    std::array<char, kMaxLabelSize> buffer;
    const ssize_t size = ::pread(fd, buffer.data(), buffer.size(), 0);
    const QByteArrayView head(buffer.data(), size < 0 ? 0 : size);
    if (!head.startsWith(kMagic))
        return {};

    const QList<QByteArray> lines = head.sliced(kMagic.size()).toByteArray().split('\n');
    const int kind = lines[0].toInt();
    // Both line feeds must lie within the first 256 bytes. A kind that is no number reads as 0 and
    // fails the range check.
    if (lines.size() < 3 || kind < Package || kind > CombinedDelivery)
        return {Invalid, {}, 0};
    // Kind 3 with type image/png gives 8 + 1 + 1 + 9 + 1 = 20.
    return {Kind(kind), lines[1], kMagic.size() + lines[0].size() + 1 + lines[1].size() + 1};
}

UniqueFd unwrap(UniqueFd file)
{
    const Label label = readLabel(file.get());
    if (label.kind == Plain)
        return file;
    if (label.kind == Invalid) {
        errno = EBADMSG;
        return {};
    }
    return copyToMemory(file.get(), label.contentOffset);
}

} // namespace uqx::drm
