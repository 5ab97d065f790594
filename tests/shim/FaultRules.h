#pragma once

#include <cstddef>
#include <string_view>

// The faults both injectors (the preloaded shim on Linux, the stand-in library DLL on Windows) apply, and
// how they tell the program's two buffers apart: one set of rules, so both platforms test the same thing.
//
//   init-refused      the library's start-up check answers -1
//   compress-error    the compressor is called with level 0, which the library rejects (-2)
//   decompress-error  the decoder is given one byte less than the stream (-201)
//   oom-text          the heap refuses a block the size of the test text (with or without the
//                     fast decoder's three spare bytes)
//   oom-compressed    the heap refuses a block the size of the compressed buffer (with or without
//                     the decoder's slack byte)
//   oom-library       the heap refuses the first block asked for while the compressor runs (later ones,
//                     such as those of the coverage build's flush at the stop, are given)
//   timed             the compressor call sleeps SlowCallMilliseconds inside and its duration, taken
//                     with a nanosecond clock, goes to standard error as "compress-call-ns N"; the
//                     compressed buffer's allocation and the decoder sleep as long, outside the call
//   short-writes      every write to standard output takes at most ShortWriteBytes bytes
//   byte-reads        every read of standard input gives at most ShortReadBytes bytes
//   write-zero        every write to standard output takes nothing and reports no error
//   write-sizes       no fault: the size of each write to standard output goes to standard error as
//                     "write N", one line a write
//
// Only the shim, as only POSIX has the calls they fail:
//
//   eintr-read        the first read of standard input is interrupted (EINTR) before it reads
//   eintr-write       the first write to standard output is interrupted before it writes
//   eintr-poll        the first wait on a standard stream is interrupted before it waits
//   poll-fails        every wait on a standard stream fails (ENOMEM)
//   poll-invalid      every wait on a standard stream finds its descriptor invalid (POLLNVAL)
//   endless-compress  the compressor call never returns, spinning as a planted endless loop would

namespace FaultRules {

inline constexpr std::size_t TextBytes = 1048576;
inline constexpr std::size_t TextSpareBytes = 3;
inline constexpr std::size_t CompressedSlackBytes = 1;
inline constexpr std::size_t CompressedBytes = TextBytes + TextBytes / 8 + 256;
// Long enough that a loaded machine's scheduling delays (over 20 ms seen on two busy processors) stay
// well under half of it, the margin the timing test allows.
inline constexpr long SlowCallMilliseconds = 200;
inline constexpr std::size_t ShortWriteBytes = 3;
inline constexpr std::size_t ShortReadBytes = 1;

[[nodiscard]] constexpr bool IsTextBuffer(std::size_t size) noexcept
{
    return size >= TextBytes && size <= TextBytes + TextSpareBytes;
}

[[nodiscard]] constexpr bool IsCompressedBuffer(std::size_t size) noexcept
{
    return size >= CompressedBytes && size <= CompressedBytes + CompressedSlackBytes;
}

// True when the fault asks the heap to refuse a block of size, asked for inside the compressor or not.
[[nodiscard]] constexpr bool RefusesBlock(std::string_view fault, std::size_t size, bool insideCompressor) noexcept
{
    return (fault == "oom-text" && IsTextBuffer(size)) || (fault == "oom-compressed" && IsCompressedBuffer(size)) ||
           (fault == "oom-library" && insideCompressor);
}

// The compression level the compressor is given, and the stream length the decoder is given.
[[nodiscard]] constexpr int LevelFor(std::string_view fault, int level) noexcept
{
    return fault == "compress-error" ? 0 : level;
}

template <typename Size>
[[nodiscard]] constexpr Size StreamLengthFor(std::string_view fault, Size length) noexcept
{
    return fault == "decompress-error" ? length - 1 : length;
}

// How many bytes a write to standard output, or a read of standard input, is given of the size asked.
[[nodiscard]] constexpr std::size_t WriteSizeFor(std::string_view fault, std::size_t size) noexcept
{
    return fault == "short-writes" && size > ShortWriteBytes ? ShortWriteBytes : size;
}

[[nodiscard]] constexpr std::size_t ReadSizeFor(std::string_view fault, std::size_t size) noexcept
{
    return fault == "byte-reads" && size > ShortReadBytes ? ShortReadBytes : size;
}

} // namespace FaultRules
