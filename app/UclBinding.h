#pragma once

#include <cstdint>

// Everything the program asks of the UCL library goes through here: start-up, version texts, the output
// bound, and the NRV2E compress and bounds-checked decompress calls. Result codes come back unchanged: 0 is success.
namespace UclBinding {

// On 32-bit x86 the library's hand-written fast safe decoder runs; it copies long matches in four-byte
// steps. This is the one place that chooses the decoder form, from the target being compiled for.
#if defined(__i386__)
inline constexpr bool UsesFastDecoder = true;
#else
inline constexpr bool UsesFastDecoder = false;
#endif

// Bytes the decoder may write past the decoded data, which the destination must have spare.
inline constexpr std::uint32_t DecoderSpareBytes = UsesFastDecoder ? 3U : 0U;

// Bytes past the end of a stream that the decoder may read (never write) before it reports a damaged
// stream: the portable safe decoder reads one byte beyond an empty or cut stream. Both forms get it.
inline constexpr std::uint32_t DecoderInputSlack = 1;

// Routes the library's memory requests to the heap (a request the heap cannot meet stops the program
// with the out-of-memory run-time error), then runs the library's start-up check with this build's
// type sizes and returns its result.
[[nodiscard]] int Start() noexcept;

[[nodiscard]] const char* VersionText() noexcept;
[[nodiscard]] const char* DateText() noexcept;

// The destination size that always suffices for compressing n bytes, in unsigned 32-bit arithmetic.
[[nodiscard]] constexpr std::uint32_t OutputBound(std::uint32_t n) noexcept
{
    return n + n / 8U + 256U;
}

// Compresses source into destination at level 1 with the library's defaults; destination must hold
// OutputBound(sourceSize) bytes, and on success *compressedSize holds the bytes written.
[[nodiscard]] int Compress(const unsigned char* source, std::uint32_t sourceSize, unsigned char* destination,
                           std::uint32_t* compressedSize) noexcept;

// Decodes an NRV2E stream into destination, writing at most *size bytes (plus DecoderSpareBytes);
// source must stay readable for DecoderInputSlack bytes past sourceSize. On return *size holds the
// bytes written.
[[nodiscard]] int Decompress(const unsigned char* source, std::uint32_t sourceSize, unsigned char* destination,
                             std::uint32_t* size) noexcept;

} // namespace UclBinding
