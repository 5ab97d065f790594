#include "Platform.h"

#include "HeapMemory.h"

#include <windows.h>

namespace {

HANDLE Handle(StandardStream stream) noexcept
{
    // Every value of the enumeration has its case, so no test reaches the switch's way past them all.
    switch (stream) { // GCOVR_EXCL_BR_LINE
    case StandardStream::Input:
        return GetStdHandle(STD_INPUT_HANDLE);
    case StandardStream::Output:
        return GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardStream::Error:
        break;
    }
    return GetStdHandle(STD_ERROR_HANDLE);
}

// The most one WriteFile or ReadFile call is given: their counts are 32-bit.
constexpr std::size_t LargestCall = 1U << 30U;

// What a console event sends before the process ends; set before the handler is installed.
bool (*SendBeforeEnding)() noexcept = nullptr;

// The pause between two looks at whether the program's own thread has finished its send.
constexpr DWORD SendingLook = 10;

// Ctrl-C, Ctrl-Break, the console's window closing and the session's end: each ends the process once
// the handlers have run, so this one sends the pending output, waiting up to EndingWaitSeconds for a send
// that the program's own thread has under way, and leaves the ending to the default.
BOOL WINAPI EndAfterSending(DWORD /*event*/) noexcept
{
    for (DWORD waited = 0; !SendBeforeEnding() && waited < EndingWaitSeconds * 1000; waited += SendingLook) {
        Sleep(SendingLook);
    }
    return FALSE;
}

} // namespace

void PrepareStreams(bool (*sendPending)() noexcept) noexcept
{
    // A pipe whose reader went away fails the write itself; no signal is involved. A process started with
    // Ctrl-C ignored is not handed that event, so it stays ignored. Adding a handler can fail only when
    // memory runs out, and then the events end the process as before.
    SendBeforeEnding = sendPending;
    static_cast<void>(SetConsoleCtrlHandler(EndAfterSending, TRUE));
}

void EndIfLeftToSending() noexcept
{
    // A console event's thread waits for the program's own send instead of leaving its bytes to it.
}

bool IsOpenForItsDirection(StandardStream stream) noexcept
{
    // A process started with a standard stream closed has no handle for it; a handle open the wrong way
    // shows only when it is used, and the failed call then says so.
    const HANDLE handle = Handle(stream);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

bool IsConsole(StandardStream stream) noexcept
{
    DWORD mode = 0;
    return GetConsoleMode(Handle(stream), &mode) != 0;
}

int WriteAll(StandardStream stream, const void* data, std::size_t size) noexcept
{
    const HANDLE handle = Handle(stream);
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        // The console runtime writes at most a line or a buffer at a time, so no test reaches the cap.
        const auto asked = static_cast<DWORD>(size < LargestCall ? size : LargestCall); // GCOVR_EXCL_BR_LINE
        DWORD written = 0;
        if (WriteFile(handle, next, asked, &written, nullptr) == 0) {
            return static_cast<int>(GetLastError());
        }
        // A write that took nothing and reported no error would repeat for ever.
        if (written == 0) {
            return ERROR_WRITE_FAULT;
        }
        // A partial write goes on with what is left.
        next += written;
        size -= written;
    }
    return 0;
}

int ReadSome(StandardStream stream, void* data, std::size_t size, std::size_t& got) noexcept
{
    // The console runtime reads a small chunk at a time, so no test reaches the cap.
    const auto asked = static_cast<DWORD>(size < LargestCall ? size : LargestCall); // GCOVR_EXCL_BR_LINE
    DWORD read = 0;
    if (ReadFile(Handle(stream), data, asked, &read, nullptr) == 0) {
        const DWORD error = GetLastError();
        // A pipe whose writer has closed its end answers so: that is the end of input.
        if (error == ERROR_BROKEN_PIPE) {
            got = 0;
            return 0;
        }
        return static_cast<int>(error);
    }
    got = read;
    return 0;
}

InputShape ShapeOfInput() noexcept
{
    return GetFileType(Handle(StandardStream::Input)) == FILE_TYPE_DISK ? InputShape::Seekable : InputShape::Bytes;
}

int NextMessageSize(std::size_t& /*size*/) noexcept
{
    // A Windows program's standard input is never taken for a message input, so no test reaches this.
    return ERROR_NOT_SUPPORTED; // GCOVR_EXCL_LINE
}

int GiveBack(StandardStream stream, std::size_t count) noexcept
{
    LARGE_INTEGER back{};
    back.QuadPart = -static_cast<LONGLONG>(count);
    return SetFilePointerEx(Handle(stream), back, nullptr, FILE_CURRENT) == 0 ? static_cast<int>(GetLastError()) : 0;
}

bool MeansNotOpen(int error) noexcept
{
    // Wine answers a handle not open for the direction asked with the first, Windows with the second.
    return error == ERROR_INVALID_HANDLE || error == ERROR_ACCESS_DENIED;
}

std::uintptr_t ImageOffset(const void* returnAddress) noexcept
{
    HMODULE module = nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    const HMODULE image = GetModuleHandleW(nullptr);
    // Every caller of the stop lies in the program's own image, so no test reaches the answer for an address
    // outside it.
    // GCOVR_EXCL_START
    if (GetModuleHandleExW(flags, static_cast<LPCWSTR>(returnAddress), &module) == 0 || module != image) {
        return 0;
    }
    // GCOVR_EXCL_STOP
    // The module handle is the image's load address; one byte back from the return address lies inside
    // the call itself.
    return reinterpret_cast<std::uintptr_t>(returnAddress) - 1U - reinterpret_cast<std::uintptr_t>(image);
}

void SupplyPagesForWriting(void* /*memory*/, std::size_t /*size*/) noexcept
{
    // Only advice, which Windows is not given: each page comes at its first write.
}
