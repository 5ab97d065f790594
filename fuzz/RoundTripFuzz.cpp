// Compresses arbitrary input into exactly OutputBound(n) bytes and decodes it into exactly n bytes (plus
// the decoder's spare bytes), each buffer ending against an inaccessible page: proves that the bound is
// enough for any input, incompressible or adversarial, and that the round trip restores it.

#include "FuzzSupport.h"
#include "GuardedBuffer.h"
#include "UclBinding.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Inputs above this are refused, so each run stays fast enough to explore.
constexpr std::size_t MaxInputBytes = 4U << 20U;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    Require(UclBinding::Start() == 0, "the library starts");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInputBytes) {
        return -1;
    }
    const auto length = static_cast<std::uint32_t>(size);
    GuardedBuffer source = MakeGuardedCopy(data, size);
    GuardedBuffer compressed = MakeGuardedBuffer(UclBinding::OutputBound(length));
    std::uint32_t compressedSize = UclBinding::OutputBound(length);
    Require(UclBinding::Compress(source.bytes.data(), length, compressed.bytes.data(), &compressedSize) == 0,
            "compression at level 1 succeeds");
    Require(compressedSize <= UclBinding::OutputBound(length), "the compressed size is within OutputBound");

    // Input size and compressed share, in sixteenths, as features.
    MarkFeature(static_cast<std::size_t>(std::bit_width(size)));
    MarkFeature(32U + std::min<std::size_t>(31U, std::size_t{compressedSize} * 16U / std::max<std::size_t>(size, 1U)));

    GuardedBuffer decoded = MakeGuardedBuffer(size + UclBinding::DecoderSpareBytes);
    std::uint32_t decodedSize = length;
    Require(UclBinding::Decompress(compressed.bytes.data(), compressedSize, decoded.bytes.data(), &decodedSize) == 0,
            "the safe decoder accepts the compressor's stream");
    Require(decodedSize == length, "the decoded size is the input's");
    Require(size == 0 || std::memcmp(decoded.bytes.data(), data, size) == 0, "the decoded bytes are the input");

    ReleaseGuardedBuffer(decoded);
    ReleaseGuardedBuffer(compressed);
    ReleaseGuardedBuffer(source);
    return 0;
}
