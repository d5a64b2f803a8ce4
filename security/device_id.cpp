/*
 * Reads fixed regions of the flash chip's one-time-programmable area through one process-wide
 * device handle. Initialising opens the device, lists the factory and user blocks and maps each
 * region onto them; a read then selects the area, seeks and takes the region whole. Reading relies
 * on the descriptor that initialising left open, so that has to come first. The security functions
 * wrap the OTP ones, adding clean-up after a failed start and null checks.
 */
#include "security/device_id.h"

#include "package/byte_text.h"
#include "platform/base/phone_path.h"
#include "platform/base/unique_fd.h"
#include "platform/otp/mtd_request.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <mtd/mtd-user.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int kOk = 0;
constexpr int kFailed = -1;

struct OtpRegion {
    int offset;
    int length;
    int kind; ///< MTD_OTP_FACTORY or MTD_OTP_USER

    // The blocks that cover it, known once initialised.
    int firstBlock = 0;
    int blockCount = 0;
};

using Blocks = std::vector<otp_info>;

struct Flash {
    uqx::UniqueFd device;
    bool initialised = false;
    Blocks factoryBlocks;
    Blocks userBlocks;
    std::array<OtpRegion, 1> regions = {
        {{.offset = 0, .length = plix::kDeviceIdSize, .kind = MTD_OTP_FACTORY}}};
};

Flash flash;

bool request(unsigned long code, void* argument)
{
    return uqx::mtdRequest(flash.device.get(), code, argument) == 0;
}

bool selectArea(int kind)
{
    return request(OTPSELECT, &kind);
}

bool readBlockList(int kind, Blocks& blocks)
{
    int count = 0;
    if (!selectArea(kind) || !request(OTPGETREGIONCOUNT, &count) || count < 0)
        return false;
    blocks.resize(static_cast<std::size_t>(count));
    // An area without blocks counts as read; there is no list to ask the driver for.
    return blocks.empty() || request(OTPGETREGIONINFO, blocks.data());
}

/// Finds the blocks that hold the region; false when it reaches beyond them.
bool qon_otp_map_region(OtpRegion& region)
{
    const Blocks& blocks = region.kind == MTD_OTP_FACTORY ? flash.factoryBlocks : flash.userBlocks;
    const auto endsBeyond = [](int offset) {
        return [offset](const otp_info& block) {
            // Added in 64 bits, since the driver's 32-bit start and length could wrap round.
            return std::int64_t{block.start} + block.length > offset;
        };
    };
    const auto first = std::ranges::find_if(blocks, endsBeyond(region.offset));
    // Looks for the block with the region's last byte, not the byte after it. For offset 0 and
    // length 8 over blocks of 4 bytes, the first block ends at 4, beyond 0, and the second at 8,
    // beyond 7: firstBlock is 0 and blockCount 2.
    const auto last =
        std::find_if(first, blocks.end(), endsBeyond(region.offset + region.length - 1));
    if (last == blocks.end())
        return false;
    region.firstBlock = static_cast<int>(first - blocks.begin());
    region.blockCount = static_cast<int>(last - first) + 1;
    return true;
}

/// Returns 0 or an `errno` value.
int readRegion(unsigned char* buffer, int number)
{
    if (!buffer || number < 0 || number >= std::ssize(flash.regions))
        return EINVAL;
    const OtpRegion& region = flash.regions[number];
    // Initialising ends with the user area selected, so each read selects its own area again. The
    // seek undoes the advance of an earlier read.
    if (!selectArea(region.kind) || ::lseek(flash.device.get(), region.offset, SEEK_SET) < 0)
        return errno;
    const ssize_t count = ::read(flash.device.get(), buffer, static_cast<size_t>(region.length));
    if (count < 0)
        return errno;
    return count == region.length ? 0 : EIO;
}

} // namespace

int qon_otp_init()
{
    if (flash.initialised)
        return kOk;
    const QByteArray path = plix::fileSystemBytes(uqx::phonePath("/dev/mtd1"));
    // by path: the flash memory's device node, in the system's /dev, which only root may write
    flash.device = uqx::UniqueFd(::open(path.constData(), O_RDWR | O_CLOEXEC));
    // The order matters: mapping the regions searches the lists that the two calls before it fill.
    flash.initialised = flash.device && readBlockList(MTD_OTP_FACTORY, flash.factoryBlocks) &&
                        readBlockList(MTD_OTP_USER, flash.userBlocks) &&
                        std::ranges::all_of(flash.regions, qon_otp_map_region);
    return flash.initialised ? kOk : kFailed;
}

int qon_otp_deinit()
{
    const bool closed = flash.device.close();
    // Drops the block lists and the mapping too, so that the next qon_otp_init() opens and reads
    // everything anew.
    flash = {};
    return closed ? kOk : kFailed;
}

int qon_otp_read(unsigned char* buf, int region, int* err)
{
    const int error = readRegion(buf, region);
    if (err)
        *err = error;
    return error == 0 ? kOk : kFailed;
}

int qon_security_init()
{
    if (qon_otp_init() == kOk)
        return kOk;
    qon_security_deinit();
    return kFailed;
}

int qon_security_deinit()
{
    return qon_otp_deinit();
}

int qon_security_getuniqueid(unsigned char* id, int* err)
{
    return id && err ? qon_otp_read(id, plix::kDeviceIdRegion, err) : kFailed;
}
