// Feeds arbitrary bytes to the safe decoder as a stream. The first three bytes choose the capacity; the
// stream and the destination each sit in a guarded buffer of exactly their size plus what the binding's
// contract allows (the input's slack, the destination's spare bytes), so any read or write beyond faults.

#include "FuzzSupport.h"
#include "GuardedBuffer.h"
#include "UclBinding.h"

#include <bit>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    Require(UclBinding::Start() == 0, "the library starts");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < CapacityBytes) {
        return -1;
    }
    const std::uint32_t capacity = CapacityOf(data);
    const std::size_t streamSize = size - CapacityBytes;
    GuardedBuffer stream = MakeGuardedCopy(data + CapacityBytes, streamSize, UclBinding::DecoderInputSlack);
    GuardedBuffer destination = MakeGuardedBuffer(capacity + UclBinding::DecoderSpareBytes);

    std::uint32_t written = capacity;
    const int result = UclBinding::Decompress(stream.bytes.data(), static_cast<std::uint32_t>(streamSize),
                                              destination.bytes.data(), &written);
    const std::size_t resultIndex = ResultIndex(result, UclBinding::UsesFastDecoder);
    Require(resultIndex < DocumentedResults.size(), "the decoder answers a documented code");
    Require(written <= capacity, "the decoded size never exceeds the capacity");
    // Each result code with the size of what was decoded before it, as features.
    MarkFeature(8U * static_cast<std::size_t>(std::bit_width(written)) + resultIndex);

    ReleaseGuardedBuffer(destination);
    ReleaseGuardedBuffer(stream);
    return 0;
}
