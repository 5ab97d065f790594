#include "RuntimeError.h"

#include "ConsoleOutput.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

// The linker places this symbol at the first byte of the executable image, wherever it is loaded.
extern "C" const char __ehdr_start[]; // NOLINT(bugprone-reserved-identifier)

namespace {

[[noreturn]] void Stop(int code, const void* returnAddress, bool outputBroken) noexcept
{
    // One byte back from the return address lies inside the call that detected the failure.
    const auto address = reinterpret_cast<std::uintptr_t>(returnAddress) - 1U -
                         reinterpret_cast<std::uintptr_t>(__ehdr_start);
    const bool toOutput = !outputBroken && SendPendingOutput();
    char line[64];
    const int length = std::snprintf(line, sizeof line, "Runtime error %3d at %08lX\r\n", code,
                                     static_cast<unsigned long>(address));
    if (length > 0) {
        // Nothing is left to report a failure of this last write to.
        static_cast<void>(WriteAll(toOutput ? STDOUT_FILENO : STDERR_FILENO, line,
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
