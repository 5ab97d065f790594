#pragma once

#include <cstdint>
#include <span>

// Overwrites every byte of buffer with number words separated by single spaces, one draw of the
// process-wide word source per word; the last word may be cut short and no terminator is written.
void FillWithWords(std::span<unsigned char> buffer) noexcept;

// The same fill, drawing from the given state instead of the process-wide one.
void FillWithWords(std::span<unsigned char> buffer, std::uint32_t& state) noexcept;
