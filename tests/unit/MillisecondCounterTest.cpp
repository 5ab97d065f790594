#include "MillisecondCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Two readings a little over a second apart straddle a change of the system clock's seconds, so the
// counter's seconds part must count a thousand milliseconds for each as its milliseconds part counts one.
TEST(MillisecondCounter, CountsTheSystemClocksMillisecondsAcrossSeconds)
{
    // The counter's tick may be as coarse as Windows' default timer interval, 15.625 ms, and each reading
    // is truncated to a whole millisecond: together at most 17 ms from the true difference.
    constexpr double Tolerance = 17.0;
    // Each counter reading lies between two of the system clock's, which bound the true elapsed time.
    const Clock::time_point beforeStart = Clock::now();
    const std::uint32_t start = MillisecondCounter();
    const Clock::time_point afterStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const Clock::time_point beforeEnd = Clock::now();
    const std::uint32_t end = MillisecondCounter();
    const Clock::time_point afterEnd = Clock::now();

    const double counted = end - start;
    const double shortest = std::chrono::duration<double, std::milli>(beforeEnd - afterStart).count();
    const double longest = std::chrono::duration<double, std::milli>(afterEnd - beforeStart).count();
    EXPECT_GE(counted, shortest - Tolerance);
    EXPECT_LE(counted, longest + Tolerance);
}

} // namespace
