#pragma once

#include <cstdint>

// The word source's linear congruential step: state * 134775813 + 1 mod 2^32.
inline constexpr std::uint32_t WordStateMultiplier = 0x08088405U;
inline constexpr std::uint32_t WordStateIncrement = 1U;

[[nodiscard]] constexpr std::uint32_t NextWordState(std::uint32_t state) noexcept
{
    return state * WordStateMultiplier + WordStateIncrement;
}

// A value in 0 .. range-1 taken from the high half of state * range.
[[nodiscard]] constexpr std::uint32_t DrawFromState(std::uint32_t state, std::uint32_t range) noexcept
{
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state) * range) >> 32U);
}

// Advances the state one step and returns a value in 0 .. range-1 drawn from the new state.
[[nodiscard]] constexpr std::uint32_t WordRandom(std::uint32_t& state, std::uint32_t range) noexcept
{
    state = NextWordState(state);
    return DrawFromState(state, range);
}
