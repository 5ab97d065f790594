#include "Platform.h"

#include "DescriptorWait.h"
#include "HeapMemory.h"

#include <array>
#include <cerrno>
#include <csignal>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

// The linker places this symbol at the first byte of the executable image, wherever it is loaded.
extern "C" const char __ehdr_start[]; // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace {

int Descriptor(StandardStream stream) noexcept
{
    // Every value of the enumeration has its case, so no test reaches the switch's way past them all.
    switch (stream) { // GCOVR_EXCL_BR_LINE
    case StandardStream::Input:
        return STDIN_FILENO;
    case StandardStream::Output:
        return STDOUT_FILENO;
    case StandardStream::Error:
        break;
    }
    return STDERR_FILENO;
}

// The signals by which a terminal, a user or a supervisor ends a program.
constexpr std::array<int, 4> EndingSignals{SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// What an ending signal's handler sends before the process ends; set before any handler is installed.
void (*SendBeforeEnding)() noexcept = nullptr;

// Sends the pending output, then ends the process by the same signal, so its status stays 128 + n. The
// signal's default comes back and it is unblocked first, so that the same signal again ends the process
// at once should the output not take the bytes. Every call here is async-signal-safe, and none can fail
// with these arguments.
extern "C" void EndAfterSending(int signal)
{
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    static_cast<void>(sigaction(signal, &byDefault, nullptr));
    sigset_t only{};
    static_cast<void>(sigemptyset(&only));
    static_cast<void>(sigaddset(&only, signal));
    static_cast<void>(sigprocmask(SIG_UNBLOCK, &only, nullptr));
    SendBeforeEnding();
    // The signal raised ends the process, so no test reaches the handler's end.
    static_cast<void>(raise(signal));
} // GCOVR_EXCL_LINE

} // namespace

void PrepareStreams(void (*sendPending)() noexcept) noexcept
{
    // A reader gone (SIGPIPE) and a file grown to the size limit (SIGXFSZ) would end the process without
    // a word; ignored, each is a failed write with its error number. Neither call can fail: both arguments
    // are valid.
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
    static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
    SendBeforeEnding = sendPending;
    struct sigaction handled = {};
    handled.sa_handler = EndAfterSending;
    handled.sa_flags = SA_RESTART;
    static_cast<void>(sigemptyset(&handled.sa_mask));
    for (const int signal : EndingSignals) {
        // A signal ignored when the process started (nohup's SIGHUP, a background job's SIGINT) stays so.
        struct sigaction found = {};
        if (sigaction(signal, nullptr, &found) == 0 && found.sa_handler == SIG_DFL) {
            static_cast<void>(sigaction(signal, &handled, nullptr));
        }
    }
}

bool IsOpenForItsDirection(StandardStream stream) noexcept
{
    const int flags = fcntl(Descriptor(stream), F_GETFL);
    // A descriptor opened only to name a file (O_PATH) reads and writes nothing.
    if (flags == -1 || (flags & O_PATH) != 0) {
        return false;
    }
    return (flags & O_ACCMODE) != (stream == StandardStream::Input ? O_WRONLY : O_RDONLY);
}

bool IsConsole(StandardStream stream) noexcept
{
    return isatty(Descriptor(stream)) == 1;
}

int WriteAll(StandardStream stream, const void* data, std::size_t size) noexcept
{
    const int fd = Descriptor(stream);
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, next, size);
        if (written < 0) {
            // An interrupted write, or a non-blocking output that is full for now, has not failed.
            const int error = RetryAfterFailure(fd, POLLOUT, errno);
            if (error != 0) {
                return error;
            }
            continue;
        }
        if (written == 0) {
            return EIO;
        }
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

int ReadSome(StandardStream stream, void* data, std::size_t size, std::size_t& got) noexcept
{
    const int fd = Descriptor(stream);
    for (;;) {
        const ssize_t read = ::read(fd, data, size);
        if (read >= 0) {
            got = static_cast<std::size_t>(read);
            return 0;
        }
        // An interrupted read, or a non-blocking input with nothing in it yet, has not failed.
        const int error = RetryAfterFailure(fd, POLLIN, errno);
        if (error != 0) {
            return error;
        }
    }
}

bool CanGiveBack(StandardStream stream) noexcept
{
    return lseek(Descriptor(stream), 0, SEEK_CUR) != -1;
}

int GiveBack(StandardStream stream, std::size_t count) noexcept
{
    return lseek(Descriptor(stream), -static_cast<off_t>(count), SEEK_CUR) == -1 ? errno : 0;
}

bool MeansNotOpen(int error) noexcept
{
    return error == EBADF;
}

std::uintptr_t ImageOffset(const void* returnAddress) noexcept
{
    Dl_info place{};
    // Every caller of the stop lies in the program's own image, so no test reaches the answer for an address
    // outside it.
    // GCOVR_EXCL_START
    if (dladdr(returnAddress, &place) == 0 || place.dli_fbase != static_cast<const void*>(__ehdr_start)) {
        return 0;
    }
    // GCOVR_EXCL_STOP
    // Two bytes back from the return address lie inside the call itself on every target: no call is
    // shorter, and in 32-bit ARM's Thumb code the return address carries the mode in its lowest bit, so
    // one byte back would still be the instruction after the call.
    return reinterpret_cast<std::uintptr_t>(returnAddress) - 2U - reinterpret_cast<std::uintptr_t>(__ehdr_start);
}

void SupplyPagesForWriting(void* memory, std::size_t size) noexcept
{
    const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t firstPage = (start + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t endPage = (start + size) & ~(pageSize - 1);
    if (endPage > firstPage) {
        // Only advice: on failure the pages still come one by one as they are first written.
        static_cast<void>(madvise(static_cast<unsigned char*>(memory) + (firstPage - start), endPage - firstPage,
                                  MADV_POPULATE_WRITE));
    }
}
