#include "RuntimeError.h"

#include "ConsoleOutput.h"
#include "Platform.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Stop(int code, const void* returnAddress, bool outputBroken) noexcept
{
    const std::uintptr_t address = ImageOffset(returnAddress);
    const bool toOutput = !outputBroken && SendPendingOutput();
    char line[64];
    const int length =
        std::snprintf(line, sizeof line, "Runtime error %3d at %08lX\r\n", code, static_cast<unsigned long>(address));
    // The line always fits and formatting it cannot fail, so no test reaches the way past the write.
    if (length > 0) { // GCOVR_EXCL_BR_LINE
        const auto size = static_cast<std::size_t>(length);
        // A line that standard output did not take whole goes whole to standard error; nothing is left to
        // report a failure of that last write to.
        if (!toOutput || WriteAll(StandardStream::Output, line, size) != 0) {
            static_cast<void>(WriteAll(StandardStream::Error, line, size));
        }
    }
    std::_Exit(code);
}

} // namespace

__attribute__((noinline)) void RuntimeError(int code) noexcept
{
    Stop(code, __builtin_return_address(0), false);
}

__attribute__((noinline)) void OutputRuntimeError(int code) noexcept
{
    Stop(code, __builtin_return_address(0), true);
}

void RuntimeErrorAt(int code, const void* returnAddress) noexcept
{
    Stop(code, returnAddress, false);
}
