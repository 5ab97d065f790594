#include "Platform.h"

#include "DescriptorWait.h"
#include "HeapMemory.h"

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

} // namespace

void PrepareStreams() noexcept
{
    // A reader gone (SIGPIPE) and a file grown to the size limit (SIGXFSZ) would end the process without
    // a word; ignored, each is a failed write with its error number. Neither call can fail: both arguments
    // are valid.
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
    static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
}

bool IsOpenForItsDirection(StandardStream stream) noexcept
{
    const int flags = fcntl(Descriptor(stream), F_GETFL);
    if (flags == -1) {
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
