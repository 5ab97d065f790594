#include "DescriptorWait.h"

#include <cerrno>

#include <poll.h>

int WaitUntilReady(int fd, short events) noexcept
{
    pollfd watched{fd, events, 0};
    for (;;) {
        const int ready = poll(&watched, 1, -1);
        if (ready > 0) {
            return (watched.revents & POLLNVAL) != 0 ? EBADF : 0;
        }
        // A signal never restarts poll, so an interrupted wait simply starts again.
        if (ready < 0 && errno != EINTR) {
            return errno;
        }
    }
}

bool WouldBlock(int error) noexcept
{
    // The two names are the same number on Linux, but POSIX allows them to differ.
    return error == EAGAIN || error == EWOULDBLOCK; // NOLINT(misc-redundant-expression)
}
