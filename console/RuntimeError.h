#pragma once

// The fatal run-time error stop. Both forms end the process at once with exit status code, after one
// line "Runtime error NNN at XXXXXXXX" naming the error and the code address that detected it, as an
// offset into the executable image so that addr2line can name the place.

// The run-time error number for memory the heap cannot give.
inline constexpr int OutOfMemoryError = 203;

// For failures off standard output: pending output is sent first, then the line goes to standard output,
// or whole to standard error when standard output does not take it whole.
[[noreturn]] void RuntimeError(int code) noexcept;

// For failures of standard output itself: pending output is dropped and the line goes to standard error.
[[noreturn]] void OutputRuntimeError(int code) noexcept;

// For helpers that detect a failure on their caller's behalf: the line names the code that called the
// helper, given as the helper's own return address.
[[noreturn]] void RuntimeErrorAt(int code, const void* returnAddress) noexcept;
