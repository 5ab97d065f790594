#include "FillWithWords.h"

#include "NumberWords.h"
#include "WordRandom.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace {

// The process-wide word source: it starts at 0 and is never reset or seeded, so every run fills alike.
std::uint32_t ProcessWordState = 0;

// A number word followed by its space, padded to eight bytes so that it goes out in one store.
struct PaddedWord {
    std::array<unsigned char, 8> bytes{};
    std::size_t length = 0; // the word's bytes plus the space
};

// NumberWords in padded form, derived at compile time.
constexpr std::array<PaddedWord, NumberWordCount> PaddedWords = [] {
    std::array<PaddedWord, NumberWordCount> padded{};
    for (std::size_t entry = 0; entry < NumberWordCount; ++entry) {
        const std::string_view word = NumberWords[entry];
        padded[entry].bytes.fill(' ');
        for (std::size_t i = 0; i < word.size(); ++i) {
            padded[entry].bytes[i] = static_cast<unsigned char>(word[i]);
        }
        padded[entry].length = word.size() + 1;
    }
    return padded;
}();
static_assert(std::ranges::all_of(NumberWords, [](std::string_view word) { return word.size() + 1 <= 8; }));
static_assert(std::ranges::none_of(NumberWords, [](std::string_view word) { return word.empty(); }));

// The fast loop draws this many words per round from as many independent states, each moved four
// steps at once, so the state updates do not wait on one another.
constexpr std::size_t Lanes = 4;

// NextWordState applied Lanes times.
constexpr std::uint32_t AfterLanes(std::uint32_t state) noexcept
{
    for (std::size_t step = 0; step < Lanes; ++step) {
        state = NextWordState(state);
    }
    return state;
}

// The step is affine, so Lanes steps at once are state * LaneMultiplier + LaneIncrement (mod 2^32).
constexpr std::uint32_t LaneIncrement = AfterLanes(0);
constexpr std::uint32_t LaneMultiplier = AfterLanes(1) - LaneIncrement;
static_assert(LaneMultiplier * 12345U + LaneIncrement == AfterLanes(12345U));
static_assert(LaneMultiplier * 0xFFFFFFFFU + LaneIncrement == AfterLanes(0xFFFFFFFFU));

// The most bytes one word and its space take, from the table itself.
constexpr std::size_t LongestPaddedLength = std::ranges::max(PaddedWords, {}, &PaddedWord::length).length;

// A round writes at most Lanes words with their spaces, each store eight bytes wide: this much room
// left guarantees every word of the round fits whole, its space too, and no store passes the end.
constexpr std::size_t RoundRoom = 32;
static_assert(RoundRoom >= (Lanes - 1) * LongestPaddedLength + sizeof(PaddedWord::bytes) &&
              RoundRoom > Lanes * LongestPaddedLength);

// Writes one padded word at position and returns the position after its space.
unsigned char* PutWord(unsigned char* position, std::uint32_t state) noexcept
{
    const PaddedWord& word = PaddedWords[DrawFromState(state, NumberWordCount)];
    std::memcpy(position, word.bytes.data(), word.bytes.size());
    return position + word.length;
}

} // namespace

void FillWithWords(std::span<unsigned char> buffer, std::uint32_t& state) noexcept
{
    unsigned char* position = buffer.data();
    const unsigned char* const end = position + buffer.size();

    // Whole rounds while they surely fit; the lanes hold the states of the next Lanes draws in order,
    // and state moves on only by the draws a round has used.
    std::array<std::uint32_t, Lanes> lane{};
    lane[0] = NextWordState(state);
    for (std::size_t i = 1; i < Lanes; ++i) {
        lane[i] = NextWordState(lane[i - 1]);
    }
    // Plain loops over the lanes: the compiler turns them into straight-line code.
    while (static_cast<std::size_t>(end - position) >= RoundRoom) {
        for (const std::uint32_t laneState : lane) {
            // cppcheck-suppress useStlAlgorithm
            position = PutWord(position, laneState);
        }
        state = lane[Lanes - 1];
        for (std::uint32_t& laneState : lane) {
            // cppcheck-suppress useStlAlgorithm
            laneState = laneState * LaneMultiplier + LaneIncrement;
        }
    }

    // The last few words one draw at a time, the final one cut short where the buffer ends.
    while (position < end) {
        const std::string_view word = NumberWords[WordRandom(state, NumberWordCount)];
        const auto length = std::min(word.size(), static_cast<std::size_t>(end - position));
        std::memcpy(position, word.data(), length);
        position += length;
        if (position < end) {
            *position++ = ' ';
        }
    }
}

void FillWithWords(std::span<unsigned char> buffer) noexcept
{
    FillWithWords(buffer, ProcessWordState);
}
