/*
 * Checks the generated test text at three levels: the word table, the draws that index it, and the
 * buffers filled from both. A local state starting at 0 is passed by reference through each
 * sequence of fills or draws, so the results don't depend on the process-wide source. The sixteen
 * draws and FirstSixteenWords describe the same sequence, so a change to the table or the step
 * must update both.
 */
#include "FillWithWords.h"
#include "NumberWords.h"
#include "RoundTripFigures.h"
#include "WordRandom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The words of the first sixteen draws from the starting state, each followed by its space.
const std::string FirstSixteenWords =
    "zero zero cinq six eight z\xE9ro nine four eins zwei two vier two cinq one eight ";

std::string Fill(std::size_t length, std::uint32_t& state)
{
    // A marker byte that no fill writes shows any byte left untouched.
    std::vector<unsigned char> buffer(length, 0xAA);
    FillWithWords(buffer, state);
    return std::string(buffer.begin(), buffer.end());
}

// The loop runs over lengths and indexes expected alike, so both need the same number of entries.
struct FillCase {
    const char* name = nullptr;
    std::vector<std::size_t> lengths; // fills made in a row, starting from the initial state
    std::vector<std::string> expected;
};

TEST(FillWithWords, FillsFromTheStartingState)
{
    // Buffers under 32 bytes use only the word-by-word tail. The 78-byte case runs three four-word
    // rounds (19, 21 and 19 bytes), then leaves 19 bytes to the tail, so it also checks the
    // handover of the state.
    const std::vector<FillCase> cases{
        {"empty", {0}, {""}},
        {"one byte is the first letter of zero", {1}, {"z"}},
        {"ten bytes end with a space", {10}, {"zero zero "}},
        {"a second fill continues the draws", {10, 10}, {"zero zero ", "cinq six e"}},
        {"an empty fill makes no draw", {0, 1}, {"", "z"}},
        {"a word cut after its first byte", {6}, {"zero z"}},
        {"sixteen words", {FirstSixteenWords.size()}, {FirstSixteenWords}},
    };
    for (const FillCase& test : cases) {
        SCOPED_TRACE(test.name);
        std::uint32_t state = 0;
        for (std::size_t i = 0; i < test.lengths.size(); ++i) {
            EXPECT_EQ(Fill(test.lengths[i], state), test.expected[i]) << "fill " << i;
        }
    }
}

// The lanes are computed even here, but state is written only after a round or a tail draw.
TEST(FillWithWords, EmptyBufferLeavesTheStateAlone)
{
    std::uint32_t state = 0;
    FillWithWords({}, state);
    EXPECT_EQ(state, 0U);
}

TEST(WordRandom, FirstSixteenDraws)
{
    // The state goes 0, 1, 134775814; times 30 both are still below 2^32, so the first two draws
    // are 0.
    const std::vector<std::uint32_t> expected{0, 0, 25, 6, 8, 20, 9, 4, 11, 12, 2, 14, 2, 25, 1, 8};
    std::uint32_t state = 0;
    std::vector<std::uint32_t> drawn;
    drawn.reserve(expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        drawn.push_back(WordRandom(state, NumberWordCount));
    }
    EXPECT_EQ(drawn, expected);
}

TEST(NumberWords, HoldsTheExactBytes)
{
    ASSERT_EQ(NumberWords.size(), 30U);
    EXPECT_EQ(NumberWords[15], std::string_view("f\xFCnf", 4));
    // Where char is signed, the uncast byte would be negative and compare unequal.
    EXPECT_EQ(static_cast<unsigned char>(NumberWords[15][1]), 0xFCU);
    EXPECT_EQ(NumberWords[20], std::string_view("z\xE9ro", 4));
    EXPECT_EQ(static_cast<unsigned char>(NumberWords[20][1]), 0xE9U);
    EXPECT_EQ(NumberWords[22], "duex");
    EXPECT_EQ(NumberWords[6], NumberWords[26]);
    const std::vector<std::size_t> lengths{4, 3, 3, 5, 4, 4, 3, 5, 5, 4, 4, 4, 4, 4, 4,
                                           4, 5, 6, 4, 4, 4, 2, 4, 5, 6, 4, 3, 4, 4, 4};
    for (std::size_t i = 0; i < NumberWords.size(); ++i) {
        EXPECT_EQ(NumberWords[i].size(), lengths[i]) << "entry " << i;
    }
}

TEST(FillWithWords, TheTestTextBeginsAndEndsAsKnown)
{
    std::uint32_t state = 0;
    const std::string text = Fill(TestSize, state);
    ASSERT_EQ(text.size(), TestSize);
    EXPECT_EQ(text.substr(0, FirstSixteenWords.size()), FirstSixteenWords);
    // No word ends in "se", so the last one is cut after two bytes.
    EXPECT_EQ(text.substr(TestSize - 2), "se");
    EXPECT_NE(text.front(), ' ');
    EXPECT_EQ(text.find("  "), std::string::npos) << "words are separated by exactly one space";
}

} // namespace
