#pragma once

#include <cstdio>
#include <cstdlib>

// Stops the fuzzer with a finding when a promise of the library boundary is broken.
inline void Require(bool holds, const char* promise) noexcept
{
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}
