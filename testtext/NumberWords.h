#pragma once

#include <array>
#include <cstdint>
#include <string_view>

inline constexpr std::uint32_t NumberWordCount = 30;

// The number words the test text is made of: zero to nine in English (0-9), German (10-19) and
// French (20-29), as Windows-1252 bytes without terminators.
// One row per language keeps the table readable.
// clang-format off
inline constexpr std::array<std::string_view, NumberWordCount> NumberWords{
    "zero",    "one",  "two",  "three", "four",   "five",     "six",   "seven",  "eight", "nine",
    "null",    "eins", "zwei", "drei",  "vier",   "f\xFC" "nf", "sechs", "sieben", "acht",  "neun",
    "z\xE9" "ro", "un",   "duex", "trois", "quatre", "cinq",     "six",   "sept",   "huit",  "neuf",
};
// clang-format on
