/*
 * Passes flash requests to the driver, except on a regular file, where it answers them itself.
 * mtdRequest() tells the two apart with fstat(); answerFromImage() then handles the selection and
 * the two region queries, and refuses other requests with ENOTTY. The selected area is shared
 * between descriptors and must be set before a region query.
 */
#include "platform/otp/mtd_request.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include <mtd/mtd-user.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace uqx {
namespace {

constexpr std::uint32_t kBlockSize = 8;
constexpr off_t kLargestArea = 4096;

// A real device keeps this for each descriptor; there is only ever one.
int selectedArea = MTD_OTP_OFF;

int failWith(int error)
{
    errno = error;
    return -1;
}

std::vector<otp_info> selectedBlocks(off_t imageSize)
{
    // An image beyond 4096 bytes counts as 4096, so there are at most 512 blocks.
    const auto size = static_cast<std::uint32_t>(std::min(imageSize, kLargestArea));
    std::vector<otp_info> blocks;
    if (selectedArea == MTD_OTP_FACTORY) {
        // A 20-byte image gives blocks at 0, 8 and 16, the last one 4 bytes long.
        for (std::uint32_t start = 0; start < size; start += kBlockSize)
            blocks.push_back({start, std::min(kBlockSize, size - start), /*locked=*/1});
    }
    return blocks;
}

int answerFromImage(off_t imageSize, unsigned long request, void* argument)
{
    if (request == OTPSELECT) {
        const int area = *static_cast<const int*>(argument);
        if (area != MTD_OTP_OFF && area != MTD_OTP_FACTORY && area != MTD_OTP_USER)
            return failWith(EINVAL);
        selectedArea = area;
        return 0;
    }
    if (request != OTPGETREGIONCOUNT && request != OTPGETREGIONINFO)
        return failWith(ENOTTY);
    if (selectedArea == MTD_OTP_OFF)
        return failWith(EINVAL);

    const std::vector<otp_info> blocks = selectedBlocks(imageSize);
    // The count tells the caller how many otp_info entries the other query will write to its
    // array.
    if (request == OTPGETREGIONCOUNT)
        *static_cast<int*>(argument) = static_cast<int>(blocks.size());
    else
        std::ranges::copy(blocks, static_cast<otp_info*>(argument));
    return 0;
}

} // namespace

int mtdRequest(int fd, unsigned long request, void* argument)
{
    struct stat node {};
    if (::fstat(fd, &node) == 0 && S_ISREG(node.st_mode))
        return answerFromImage(node.st_size, request, argument);
    return ::ioctl(fd, request, argument);
}

} // namespace uqx
