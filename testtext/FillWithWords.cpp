#include "FillWithWords.h"

#include "NumberWords.h"
#include "WordRandom.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// The process-wide word source: it starts at 0 and is never reset or seeded, so every run fills alike.
std::uint32_t ProcessWordState = 0;

} // namespace

void FillWithWords(std::span<unsigned char> buffer, std::uint32_t& state) noexcept
{
    unsigned char* position = buffer.data();
    std::size_t remaining = buffer.size();
    while (remaining > 0) {
        const std::string_view word = NumberWords[WordRandom(state, NumberWordCount)];
        const std::size_t length = std::min(word.size(), remaining);
        std::memcpy(position, word.data(), length);
        position += length;
        remaining -= length;
        if (remaining > 0) {
            *position++ = ' ';
            --remaining;
        }
    }
}

void FillWithWords(std::span<unsigned char> buffer) noexcept
{
    FillWithWords(buffer, ProcessWordState);
}
