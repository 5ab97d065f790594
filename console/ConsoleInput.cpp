#include "ConsoleInput.h"

#include "DescriptorWait.h"
#include "RuntimeError.h"

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int InputFd = STDIN_FILENO;
constexpr int NotOpenForInput = 104;

} // namespace

void ReadLineAndDiscard() noexcept
{
    const int flags = fcntl(InputFd, F_GETFL);
    if (flags == -1 || (flags & O_ACCMODE) == O_WRONLY) {
        RuntimeError(NotOpenForInput);
    }
    std::array<char, 256> chunk{};
    for (;;) {
        const ssize_t got = read(InputFd, chunk.data(), chunk.size());
        if (got < 0) {
            const int error = errno;
            if (error == EINTR) {
                continue;
            }
            // A non-blocking descriptor with nothing in it yet has not failed: wait for the line.
            const int waited = WouldBlock(error) ? WaitUntilReady(InputFd, POLLIN) : error;
            if (waited == 0) {
                continue;
            }
            RuntimeError(waited == EBADF ? NotOpenForInput : waited);
        }
        if (got == 0 || std::memchr(chunk.data(), '\n', static_cast<std::size_t>(got)) != nullptr) {
            return;
        }
    }
}
