#pragma once

#include <cstdint>

// The length of the test text: also the decompression capacity and the divisor of the saving.
inline constexpr std::uint32_t TestSize = 1048576;

// Milliseconds between two counter readings, true across the counter's wrap at 2^32.
[[nodiscard]] constexpr std::uint32_t ElapsedMilliseconds(std::uint32_t start, std::uint32_t end) noexcept
{
    return end - start;
}

// The saving in whole percent: the used share is truncated before it is subtracted, so a fractional
// saving rounds up.
[[nodiscard]] constexpr std::uint32_t SavingPercent(std::uint32_t compressedSize) noexcept
{
    return 100U - compressedSize * 100U / TestSize;
}
