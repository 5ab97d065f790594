// Wine 8 can kill a 32-bit program whose end finds one of its threads still starting: the signal that
// stops that thread meets a thread not yet set up, and the program ends with a segmentation fault after
// its tests passed. GoogleTest starts such a thread for each thread that holds a value of its own, as a
// trace does, so a Windows test program's end waits until each of its threads has started.
#include "ThreadStarts.h"

#include <windows.h>

#include <tlhelp32.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

namespace {

// The program's threads that have started and not yet ended, the main thread among them.
std::atomic<std::size_t> startedThreads{1};

void NTAPI CountThreadStarts(PVOID /*module*/, DWORD reason, PVOID /*reserved*/) noexcept
{
    if (reason == DLL_THREAD_ATTACH) {
        ++startedThreads;
    } else if (reason == DLL_THREAD_DETACH) {
        --startedThreads;
    }
}

// The threads of this process, as Windows lists them, or 0 when it cannot list them.
[[nodiscard]] std::size_t ThreadsOfThisProcess() noexcept
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    std::size_t count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more != FALSE; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) {
            ++count;
        }
    }
    CloseHandle(snapshot);
    return count;
}

void WaitForThreadStarts() noexcept
{
    static_cast<void>(AllThreadsStarted(10000));
}

// The end of the program, which comes after every test, waits.
[[maybe_unused]] const int waitAtTheEnd = std::atexit(WaitForThreadStarts);

} // namespace

// The loader calls the callbacks of this section in each thread as it starts and as it ends.
extern "C" {
extern const PIMAGE_TLS_CALLBACK roundtripCountThreadStarts;
__attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK roundtripCountThreadStarts = CountThreadStarts;
}

bool AllThreadsStarted(unsigned long timeoutMilliseconds) noexcept
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMilliseconds;
    for (;;) {
        if (ThreadsOfThisProcess() <= startedThreads.load()) {
            return true;
        }
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(1);
    }
}
