/*
 * Holds the inflater against zlib in two ways: compareWithZlib unpacks the input with both, and
 * roundTrip packs it with zlib and unpacks it again.
 */
#include "fuzz/require.h"
#include "package/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

using plix::fuzz::require;

namespace {

using Bytes = std::vector<uint8_t>;
using View = std::span<const uint8_t>;

// 131072 bytes; zlib does not complete a stream that unpacks to more.
constexpr size_t kMaxOutput = 1 << 17;

// Hands over at most `count` bytes and moves the view behind them; an empty view gives 0.
int readView(char* buffer, int count, void* handle)
{
    View& rest = *static_cast<View*>(handle);
    const size_t size = std::min(size_t(count), rest.size());
    std::copy_n(rest.begin(), size, buffer);
    rest = rest.subspan(size);
    return int(size);
}

std::optional<Bytes> inflated(View stream, size_t size)
{
    Bytes bytes(size);
    uint8_t* output = bytes.data();
    const bool ok = _JAR_inflateData(&stream, readView, int(stream.size()), &output, size);
    return ok ? std::optional(bytes) : std::nullopt;
}

/// Takes the input for a stream. The two decoders differ in which odd code tables they put up
/// with, but never in what a stream means.
void compareWithZlib(View stream)
{
    static Bytes expected(kMaxOutput);
    z_stream zlib = {};
    // Negative window bits make zlib expect raw deflate data, without a header or checksum.
    inflateInit2(&zlib, -MAX_WBITS);
    zlib.next_in = const_cast<uint8_t*>(stream.data());
    zlib.avail_in = stream.size();
    zlib.next_out = expected.data();
    zlib.avail_out = expected.size();
    const bool complete = inflate(&zlib, Z_FINISH) == Z_STREAM_END;
    inflateEnd(&zlib);

    if (!complete) {
        // The result is dropped, as zlib has no complete output to compare it with.
        inflated(stream, zlib.total_out + stream.size());
        return;
    }
    const auto bytes = inflated(stream.first(zlib.total_in), zlib.total_out);
    require(!bytes || std::ranges::equal(*bytes, View(expected).first(zlib.total_out)));
    // One byte less of room must make the decoder fail: 9 for an output of 10.
    require(zlib.total_out == 0 || !inflated(stream.first(zlib.total_in), zlib.total_out - 1));
}

/// Takes the input for content: whatever zlib makes of it must come back.
void roundTrip(View content)
{
    constexpr size_t kZlibHeader = 2;
    constexpr size_t kZlibTrailer = 4;
    uLong size = compressBound(content.size());
    Bytes wrapped(size);
    // The length picks the level, so 0 to 9 all occur: 23 bytes are packed at level 3.
    compress2(wrapped.data(), &size, content.data(), content.size(), int(content.size() % 10));
    // By now compress2 has lowered `size` from the bound to the real length, so this cuts at the
    // true end.
    const View stream = View(wrapped).subspan(kZlibHeader, size - kZlibHeader - kZlibTrailer);
    require(inflated(stream, content.size()) == Bytes(content.begin(), content.end()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    compareWithZlib({data, size});
    roundTrip({data, size});
    return 0;
}
