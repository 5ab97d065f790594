#pragma once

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
