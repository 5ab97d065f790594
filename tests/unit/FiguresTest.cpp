#include "RoundTripFigures.h"
#include "UclBinding.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ElapsedMilliseconds, IsTheTrueDifferenceAcrossTheWrap)
{
    struct Case {
        std::uint32_t start;
        std::uint32_t end;
        std::uint32_t expected;
    };
    const std::vector<Case> cases{
        {0, 0, 0},
        {1000, 1039, 39},
        {0xFFFFFFFFU, 0xFFFFFFFFU, 0},
        {0xFFFFFFFFU, 0, 1},
        {0xFFFFFFF0U, 0x00000010U, 32},
        {0x7FFFFFFFU, 0x80000000U, 1},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(ElapsedMilliseconds(test.start, test.end), test.expected) << test.start << " to " << test.end;
    }
}

TEST(SavingPercent, TruncatesTheUsedShareBeforeSubtracting)
{
    struct Case {
        std::uint32_t compressedSize;
        std::uint32_t expected;
    };
    const std::vector<Case> cases{
        {TestSize / 4, 75},     // a quarter
        {TestSize / 4 + 1, 75}, // just over a quarter still truncates to 25 used
        {TestSize / 4 - 1, 76}, // just under a quarter: 24 used, so the saving rounds up
        {TestSize / 100, 100},  // under one percent
        {0, 100},
        {10485, 100}, // just under one percent
        {10486, 99},  // just over one percent
        {TestSize, 0},
        {344787, 68},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(SavingPercent(test.compressedSize), test.expected) << test.compressedSize;
    }
}

TEST(OutputBound, AddsAnEighthAndAFixedMargin)
{
    struct Case {
        std::uint32_t size;
        std::uint32_t expected;
    };
    const std::vector<Case> cases{
        {0, 256},
        {7, 263},
        {8, 265},
        {TestSize, 1179904},
        {0xFFFFFFFFU, 0xFFFFFFFFU + 0x1FFFFFFFU + 256U}, // wraps, as unsigned 32-bit arithmetic does
    };
    for (const Case& test : cases) {
        EXPECT_EQ(UclBinding::OutputBound(test.size), test.expected) << test.size;
    }
    static_assert(UclBinding::OutputBound(TestSize) == 1179904);
}

} // namespace
