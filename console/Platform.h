#pragma once

#include <cstddef>
#include <cstdint>

// What the console runtime needs of the operating system, and all that differs between POSIX and Win32:
// the standard streams, the signals that end the process, the executable image's place in memory, and
// page advice for the heap. CMake builds one implementation, PlatformPosix.cpp or PlatformWin32.cpp.

enum class StandardStream : std::uint8_t { Input, Output, Error };

// Sets the process up, once before its first write, so that a reader of standard output that went away,
// or an output file that reached the size limit, shows as a failed write rather than ending the process,
// and so that a signal or console event that ends the process (one not ignored when it started) first
// calls sendPending, then ends it as it would have. sendPending answers false when a send of the output
// is under way, which then sends the bytes itself; the ending waits for it, and for sendPending's own
// writes, while the output takes bytes, and comes regardless once it has taken none for
// EndingWaitSeconds or at a second such signal. sendPending may run on another thread (Windows).
void PrepareStreams(bool (*sendPending)() noexcept) noexcept;

// How long an ending signal or console event waits for an output that takes nothing.
inline constexpr unsigned EndingWaitSeconds = 3;

// Called by the program's own thread after each send of its output: ends the process by an ending
// signal that came during the send and left its bytes to it; otherwise returns.
void EndIfLeftToSending() noexcept;

// True when the stream is open for its own direction: reading for input, writing for the other two.
[[nodiscard]] bool IsOpenForItsDirection(StandardStream stream) noexcept;

// True when the stream is an interactive console, where output goes out line by line.
[[nodiscard]] bool IsConsole(StandardStream stream) noexcept;

// Writes all of data to the stream, continuing partial and interrupted writes; 0, or the operating
// system's error number for the write that failed.
[[nodiscard]] int WriteAll(StandardStream stream, const void* data, std::size_t size) noexcept;

// Reads what the stream has, up to size bytes, into data, waiting until something comes; got is 0 at the
// end of input. Returns 0, or the operating system's error number for the read that failed.
[[nodiscard]] int ReadSome(StandardStream stream, void* data, std::size_t size, std::size_t& got) noexcept;

// How a reader of the stream takes one line and leaves the rest to the next reader.
enum class InputShape : std::uint8_t {
    Seekable, // a file: read ahead, then moved back over what lies past the line
    Messages, // a datagram or sequenced-packet socket: each read takes one whole message
    Bytes,    // a pipe, terminal or stream socket: read no further than the line's end
};
[[nodiscard]] InputShape ShapeOfInput() noexcept;

// The size of the next message on a message input, waiting until one comes (0 also at the end of input);
// 0, or the operating system's error number.
[[nodiscard]] int NextMessageSize(std::size_t& size) noexcept;

// Moves the stream's position back by count bytes, so that whoever reads it next gets them; 0, or the
// operating system's error number.
[[nodiscard]] int GiveBack(StandardStream stream, std::size_t count) noexcept;

// True when error says the stream is not open at all.
[[nodiscard]] bool MeansNotOpen(int error) noexcept;

// The offset into the executable image of the call that returns to returnAddress, or 0 when that address
// lies outside the image and so has no meaningful offset.
[[nodiscard]] std::uintptr_t ImageOffset(const void* returnAddress) noexcept;
