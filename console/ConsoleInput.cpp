#include "ConsoleInput.h"

#include "Platform.h"
#include "RuntimeError.h"

#include <array>
#include <cstring>

namespace {

constexpr int NotOpenForInput = 104;

} // namespace

void ReadLineAndDiscard() noexcept
{
    if (!IsOpenForItsDirection(StandardStream::Input)) {
        RuntimeError(NotOpenForInput);
    }
    std::array<char, 256> chunk{};
    for (;;) {
        std::size_t got = 0;
        const int error = ReadSome(StandardStream::Input, chunk.data(), chunk.size(), got);
        if (error != 0) {
            RuntimeError(MeansNotOpen(error) ? NotOpenForInput : error);
        }
        if (got == 0 || std::memchr(chunk.data(), '\n', got) != nullptr) {
            return;
        }
    }
}
