#include "MillisecondCounter.h"

#include <ctime>

std::uint32_t MillisecondCounter() noexcept
{
    timespec now{};
    // CLOCK_MONOTONIC cannot fail with a valid clock id and address.
    static_cast<void>(clock_gettime(CLOCK_MONOTONIC, &now));
    const auto milliseconds =
        static_cast<std::uint64_t>(now.tv_sec) * 1000U + static_cast<std::uint64_t>(now.tv_nsec) / 1000000U;
    return static_cast<std::uint32_t>(milliseconds);
}
