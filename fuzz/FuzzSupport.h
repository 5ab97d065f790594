#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Stops the fuzzer with a finding when a promise of the library boundary is broken.
inline void Require(bool holds, const char* promise) noexcept
{
    if (!holds) {
        static_cast<void>(std::fprintf(stderr, "broken promise: %s\n", promise));
        std::abort();
    }
}

// The library is not instrumented, so its code gives libFuzzer no coverage; instead each target marks
// what it sees of the library's behaviour (result codes, sizes, ratios) as extra features, which keeps
// inputs that make the library behave differently in the corpus.
inline constexpr std::size_t FeatureCount = 256;
[[gnu::used, gnu::section("__libfuzzer_extra_counters")]] inline std::uint8_t FeatureCounters[FeatureCount];

inline void MarkFeature(std::size_t feature) noexcept
{
    FeatureCounters[feature % FeatureCount] = 1;
}

// The codes the safe decoders document: success, input overrun, output overrun, look-behind overrun,
// input not fully consumed, and (fast form only) a range past the end of the address space.
inline constexpr std::array<int, 6> DocumentedResults{0, -201, -202, -203, -205, -1};

// The result's place in DocumentedResults for the given decoder form, or DocumentedResults.size() for a
// code that form does not document.
[[nodiscard]] inline std::size_t ResultIndex(int result, bool fastForm) noexcept
{
    const std::size_t documented = fastForm ? DocumentedResults.size() : DocumentedResults.size() - 1;
    std::size_t index = 0;
    while (index < documented && DocumentedResults[index] != result) {
        ++index;
    }
    return index == documented ? DocumentedResults.size() : index;
}

// The capacity that a decoding target takes from the first CapacityBytes of its input, little-endian.
inline constexpr std::size_t CapacityBytes = 3;

[[nodiscard]] inline std::uint32_t CapacityOf(const std::uint8_t* data) noexcept
{
    return data[0] | static_cast<std::uint32_t>(data[1]) << 8U | static_cast<std::uint32_t>(data[2]) << 16U;
}
