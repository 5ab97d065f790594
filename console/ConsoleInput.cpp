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
            // An interrupted read, or a non-blocking input with nothing in it yet, has not failed.
            const int error = RetryAfterFailure(InputFd, POLLIN, errno);
            if (error == 0) {
                continue;
            }
            RuntimeError(error == EBADF ? NotOpenForInput : error);
        }
        if (got == 0 || std::memchr(chunk.data(), '\n', static_cast<std::size_t>(got)) != nullptr) {
            return;
        }
    }
}
