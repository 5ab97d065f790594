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
    // The line is the program's and the rest of the input is not: a file takes back what was read past
    // the line's end, and a pipe or terminal, which cannot, is read a byte at a time.
    const bool canGiveBack = CanGiveBack(StandardStream::Input);
    std::array<char, 256> chunk{};
    const std::size_t asked = canGiveBack ? chunk.size() : 1;
    for (;;) {
        std::size_t got = 0;
        const int error = ReadSome(StandardStream::Input, chunk.data(), asked, got);
        if (error != 0) {
            RuntimeError(MeansNotOpen(error) ? NotOpenForInput : error);
        }
        if (got == 0) {
            return;
        }
        const auto* lineEnd = static_cast<const char*>(std::memchr(chunk.data(), '\n', got));
        if (lineEnd != nullptr) {
            const auto past = static_cast<std::size_t>(chunk.data() + got - lineEnd - 1);
            const int backError = past == 0 ? 0 : GiveBack(StandardStream::Input, past);
            // A file that has just given bytes can always move back over them, so no test reaches the stop.
            // GCOVR_EXCL_START
            if (backError != 0) {
                RuntimeError(backError);
            }
            // GCOVR_EXCL_STOP
            return;
        }
    }
}
