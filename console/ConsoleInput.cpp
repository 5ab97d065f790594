#include "ConsoleInput.h"

#include "HeapMemory.h"
#include "Platform.h"
#include "RuntimeError.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int NotOpenForInput = 104;

// The run-time error for a failed read: a stream not open has the program's own number.
[[nodiscard]] int Reported(int error) noexcept
{
    return MeansNotOpen(error) ? NotOpenForInput : error;
}

// Reads whole messages until one holds a line feed: a shorter read would throw the rest of its message
// away, and a message cannot be given back in part.
void ReadMessagesToLineEnd() noexcept
{
    for (;;) {
        std::size_t size = 0;
        if (const int error = NextMessageSize(size); error != 0) {
            RuntimeError(Reported(error));
        }
        if (size == 0) {
            return;
        }
        auto* message = static_cast<char*>(AllocateOrStop(size));
        std::size_t got = 0;
        // The message just found waits to be read, so no test reaches the stop.
        // GCOVR_EXCL_START
        if (const int error = ReadSome(StandardStream::Input, message, size, got); error != 0) {
            RuntimeError(Reported(error));
        }
        // GCOVR_EXCL_STOP
        const bool lineEnds = std::memchr(message, '\n', got) != nullptr;
        std::free(message);
        if (got == 0 || lineEnds) {
            return;
        }
    }
}

} // namespace

void ReadLineAndDiscard() noexcept
{
    if (!IsOpenForItsDirection(StandardStream::Input)) {
        RuntimeError(NotOpenForInput);
    }
    // The line is the program's and the rest of the input is not: a file takes back what was read past
    // the line's end, a pipe or terminal, which cannot, is read a byte at a time, and a message socket,
    // which loses the rest of a message at each read, a whole message at a time.
    const InputShape shape = ShapeOfInput();
    if (shape == InputShape::Messages) {
        ReadMessagesToLineEnd();
        return;
    }
    const bool canGiveBack = shape == InputShape::Seekable;
    std::array<char, 256> chunk{};
    const std::size_t asked = canGiveBack ? chunk.size() : 1;
    for (;;) {
        std::size_t got = 0;
        const int error = ReadSome(StandardStream::Input, chunk.data(), asked, got);
        if (error != 0) {
            RuntimeError(Reported(error));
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
