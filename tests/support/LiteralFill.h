#pragma once

#include "NumberWords.h"
#include "WordRandom.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The generator's algorithm exactly as it is written down, one byte at a time: the reference that the
// fast FillWithWords must match byte for byte and draw for draw.
inline void LiteralFillWithWords(std::span<unsigned char> buffer, std::uint32_t& state) noexcept
{
    std::size_t remaining = buffer.size();
    unsigned char* position = buffer.data();
    while (remaining > 0) {
        const std::string_view word = NumberWords[WordRandom(state, NumberWordCount)];
        for (std::size_t i = 0; remaining > 0 && i < word.size(); ++i) {
            *position++ = static_cast<unsigned char>(word[i]);
            --remaining;
        }
        if (remaining > 0) {
            *position++ = ' ';
            --remaining;
        }
    }
}
