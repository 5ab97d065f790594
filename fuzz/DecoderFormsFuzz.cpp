// Holds the library's two bounds-checked NRV2E decoders against each other where both exist, on 32-bit
// x86: the portable one and the hand-written fast one that the program decodes with there. A stream the
// compressor made from the input decodes through both to the input itself. The input taken as a stream
// (its first three bytes the capacity) gets a documented code from each, with no write past the
// capacity (for the fast form, past its spare bytes) and no read past the input's slack. On such a
// damaged stream the two may disagree; each kind of disagreement is kept as a feature and counted.

#include "FuzzSupport.h"
#include "GuardedBuffer.h"
#include "UclBinding.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <ucl/ucl.h>
#include <ucl/ucl_asm.h>

static_assert(UclBinding::UsesFastDecoder, "the fast decoder form exists only in the 32-bit x86 library");

namespace {

// Longer inputs are compressed only in their first part, so each run stays fast enough to explore.
constexpr std::size_t MaxCompressedInput = 256U << 10U;

struct Form {
    ucl_decompress_t decode = nullptr;
    std::uint32_t spareBytes = 0;
    bool fast = false;
};

const std::array<Form, 2> Forms{{
    {ucl_nrv2e_decompress_safe_8, 0, false},
    {ucl_nrv2e_decompress_asm_fast_safe_8, UclBinding::DecoderSpareBytes, true},
}};

struct Decoding {
    int result = 0;
    std::uint32_t size = 0;
    GuardedBuffer destination;
};

// Decodes stream (readable for the input slack past its end) with one form into a guarded destination
// of capacity bytes plus that form's spare bytes.
Decoding Decode(const Form& form, const GuardedBuffer& stream, std::uint32_t streamSize, std::uint32_t capacity)
{
    Decoding decoding{0, capacity, MakeGuardedBuffer(std::size_t{capacity} + form.spareBytes)};
    decoding.result =
        form.decode(stream.bytes.data(), streamSize, decoding.destination.bytes.data(), &decoding.size, nullptr);
    Require(ResultIndex(decoding.result, form.fast) < DocumentedResults.size(),
            "each decoder form answers one of its documented codes");
    Require(decoding.size <= capacity, "each decoder form's size stays within the capacity");
    return decoding;
}

// How the two forms may differ on a damaged stream: in their codes (one kind for each pair), in the
// size decoded before the same code, or in the bytes of a success of the same size.
constexpr std::size_t CodeKinds = DocumentedResults.size() * DocumentedResults.size();
constexpr std::size_t SizeKind = CodeKinds;
constexpr std::size_t BytesKind = CodeKinds + 1;
std::array<std::size_t, CodeKinds + 2> Disagreements{};

void Disagree(std::size_t kind) noexcept
{
    ++Disagreements[kind];
    MarkFeature(64U + kind);
}

// The tally of what the forms disagreed on in this process, for the README's account of a long run.
void PrintDisagreements() noexcept
{
    for (std::size_t kind = 0; kind < Disagreements.size(); ++kind) {
        if (Disagreements[kind] == 0) {
            continue;
        }
        if (kind < CodeKinds) {
            static_cast<void>(std::fprintf(stderr, "forms disagree: portable %d, fast %d: %zu inputs\n",
                                           DocumentedResults[kind / DocumentedResults.size()],
                                           DocumentedResults[kind % DocumentedResults.size()], Disagreements[kind]));
        } else {
            static_cast<void>(std::fprintf(stderr, "forms disagree: same code, different %s: %zu inputs\n",
                                           kind == SizeKind ? "size" : "bytes", Disagreements[kind]));
        }
    }
}

void CheckCompressorStream(const std::uint8_t* data, std::size_t size)
{
    const auto length = static_cast<std::uint32_t>(size < MaxCompressedInput ? size : MaxCompressedInput);
    GuardedBuffer source = MakeGuardedCopy(data, length);
    std::uint32_t compressedSize = UclBinding::OutputBound(length);
    GuardedBuffer compressed = MakeGuardedBuffer(std::size_t{compressedSize} + UclBinding::DecoderInputSlack);
    Require(UclBinding::Compress(source.bytes.data(), length, compressed.bytes.data(), &compressedSize) == 0,
            "compression at level 1 succeeds");
    for (const Form& form : Forms) {
        Decoding decoding = Decode(form, compressed, compressedSize, length);
        Require(decoding.result == 0, "both forms accept the compressor's stream");
        Require(decoding.size == length, "both forms decode the input's size");
        Require(length == 0 || std::memcmp(decoding.destination.bytes.data(), data, length) == 0,
                "both forms decode the input's bytes");
        ReleaseGuardedBuffer(decoding.destination);
    }
    ReleaseGuardedBuffer(compressed);
    ReleaseGuardedBuffer(source);
}

void CompareOnDamagedStream(const std::uint8_t* data, std::size_t size)
{
    const std::uint32_t capacity = CapacityOf(data);
    const auto streamSize = static_cast<std::uint32_t>(size - CapacityBytes);
    GuardedBuffer stream = MakeGuardedCopy(data + CapacityBytes, streamSize, UclBinding::DecoderInputSlack);
    Decoding portable = Decode(Forms[0], stream, streamSize, capacity);
    Decoding fast = Decode(Forms[1], stream, streamSize, capacity);
    const std::size_t portableIndex = ResultIndex(portable.result, false);
    const std::size_t fastIndex = ResultIndex(fast.result, true);
    MarkFeature(8U * portableIndex + fastIndex);
    if (portableIndex != fastIndex) {
        Disagree(portableIndex * DocumentedResults.size() + fastIndex);
    } else if (portable.size != fast.size) {
        Disagree(SizeKind);
    } else if (portable.result == 0 &&
               std::memcmp(portable.destination.bytes.data(), fast.destination.bytes.data(), portable.size) != 0) {
        Disagree(BytesKind);
    }
    ReleaseGuardedBuffer(fast.destination);
    ReleaseGuardedBuffer(portable.destination);
    ReleaseGuardedBuffer(stream);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    Require(UclBinding::Start() == 0, "the library starts");
    Require(std::atexit(PrintDisagreements) == 0, "the tally is printed at exit");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CheckCompressorStream(data, size);
    if (size >= CapacityBytes) {
        CompareOnDamagedStream(data, size);
    }
    return 0;
}
