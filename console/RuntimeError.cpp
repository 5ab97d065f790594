#include "RuntimeError.h"

#include "ConsoleOutput.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <unistd.h>

// The linker places this symbol at the first byte of the executable image, wherever it is loaded.
extern "C" const char __ehdr_start[]; // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace {

// The offset into the executable image of the call that returns to returnAddress, or 0 when that
// address lies outside the image and so has no meaningful offset.
std::uintptr_t ImageOffset(const void* returnAddress) noexcept
{
    Dl_info place{};
    if (dladdr(returnAddress, &place) == 0 || place.dli_fbase != static_cast<const void*>(__ehdr_start)) {
        return 0;
    }
    // One byte back from the return address lies inside the call itself.
    return reinterpret_cast<std::uintptr_t>(returnAddress) - 1U - reinterpret_cast<std::uintptr_t>(__ehdr_start);
}

[[noreturn]] void Stop(int code, const void* returnAddress, bool outputBroken) noexcept
{
    const std::uintptr_t address = ImageOffset(returnAddress);
    const bool toOutput = !outputBroken && SendPendingOutput();
    char line[64];
    const int length =
        std::snprintf(line, sizeof line, "Runtime error %3d at %08lX\r\n", code, static_cast<unsigned long>(address));
    if (length > 0) {
        // Nothing is left to report a failure of this last write to.
        static_cast<void>(WriteAll(toOutput ? STDOUT_FILENO : STDERR_FILENO, line, static_cast<std::size_t>(length)));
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
