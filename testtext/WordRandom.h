#pragma once

#include <cstdint>

// Advances the linear congruential state (state * 134775813 + 1 mod 2^32) and returns a value in
// 0 .. range-1 taken from the high half of state * range.
[[nodiscard]] constexpr std::uint32_t WordRandom(std::uint32_t& state, std::uint32_t range) noexcept
{
    state = state * 0x08088405U + 1U;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state) * range) >> 32U);
}
