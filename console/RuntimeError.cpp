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
        // Nothing is left to report a failure of this last write to.
        static_cast<void>(WriteAll(toOutput ? StandardStream::Output : StandardStream::Error, line,
                                   static_cast<std::size_t>(length)));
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
