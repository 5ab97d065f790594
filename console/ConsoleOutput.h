#pragma once

#include <cstdint>
#include <string_view>

// Checked report output on standard output. On a terminal each line goes out at its end; otherwise
// output collects in a 128-byte buffer that goes out when full, at FinishOutput, and before a signal
// or console event that ends the program takes effect, including a buffer whose send that signal or
// event interrupted. A write that fails stops the program with a run-time error.

void WriteText(std::string_view text) noexcept;
void WriteUnsigned(std::uint32_t value) noexcept;
void WriteSigned(std::int32_t value) noexcept;

// Writes carriage return and line feed, and on a terminal sends the line out.
void EndLine() noexcept;

// Sends out whatever is still pending; called once when the program ends itself.
void FinishOutput() noexcept;

// Tries once to send pending output, for the run-time error stop; true when nothing is left pending.
[[nodiscard]] bool SendPendingOutput() noexcept;
