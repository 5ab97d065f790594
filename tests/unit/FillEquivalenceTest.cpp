#include "FillWithWords.h"
#include "GuardedBuffer.h"
#include "LiteralFill.h"
#include "RoundTripFigures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Lengths around the fast fill's eight-byte stores and its 32-byte rounds, around pages, and the text.
const std::vector<std::size_t> Lengths{0, 1, 2, 7, 8, 9, 31, 32, 33, 63, 64, 65, 4095, 4096, 4097, TestSize};

// Fills a guarded buffer of exactly length bytes with the fast fill, so any store past the end faults,
// and the same length with the literal algorithm; both must give the same bytes and end states.
void ExpectSameFill(std::size_t length, std::uint32_t& fastState, std::uint32_t& literalState)
{
    GuardedBuffer fast = MakeGuardedBuffer(length);
    std::memset(fast.bytes.data(), 0xAA, length);
    std::vector<unsigned char> literal(length, 0x55);
    FillWithWords(fast.bytes, fastState);
    LiteralFillWithWords(literal, literalState);
    EXPECT_EQ(fastState, literalState) << "the fills made different draws";
    EXPECT_TRUE(length == 0 || std::memcmp(fast.bytes.data(), literal.data(), length) == 0)
        << "the fills wrote different bytes";
    ReleaseGuardedBuffer(fast);
}

TEST(FillEquivalence, MatchesTheLiteralAlgorithmForEveryLengthAndState)
{
    const std::vector<std::uint32_t> startingStates{0, 1, 29, 0x7FFFFFFFU, 0x80000000U, 0xFFFFFFFFU, 0x12345678U};
    for (const std::uint32_t start : startingStates) {
        for (const std::size_t length : Lengths) {
            SCOPED_TRACE(testing::Message() << "state " << start << ", length " << length);
            std::uint32_t fastState = start;
            std::uint32_t literalState = start;
            ExpectSameFill(length, fastState, literalState);
        }
    }
}

TEST(FillEquivalence, MatchesTheLiteralAlgorithmAcrossFillsInARow)
{
    std::uint32_t fastState = 0;
    std::uint32_t literalState = 0;
    for (const std::size_t length : Lengths) {
        SCOPED_TRACE(testing::Message() << "fill of " << length << " after the fills before it");
        ExpectSameFill(length, fastState, literalState);
    }
    // And every length from 0 to 300 in a row, so each tail length meets each alignment.
    for (std::size_t length = 0; length <= 300; ++length) {
        SCOPED_TRACE(testing::Message() << "short fill of " << length);
        ExpectSameFill(length, fastState, literalState);
    }
}

} // namespace
