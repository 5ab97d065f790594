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
// calls sendPending, then ends it as it would have. sendPending may run on another thread (Windows).
void PrepareStreams(void (*sendPending)() noexcept) noexcept;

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

// True when the stream can take back bytes read past what its reader wanted, as a file can and a pipe
// or terminal cannot.
[[nodiscard]] bool CanGiveBack(StandardStream stream) noexcept;

// Moves the stream's position back by count bytes, so that whoever reads it next gets them; 0, or the
// operating system's error number.
[[nodiscard]] int GiveBack(StandardStream stream, std::size_t count) noexcept;

// True when error says the stream is not open at all.
[[nodiscard]] bool MeansNotOpen(int error) noexcept;

// The offset into the executable image of the call that returns to returnAddress, or 0 when that address
// lies outside the image and so has no meaningful offset.
[[nodiscard]] std::uintptr_t ImageOffset(const void* returnAddress) noexcept;
