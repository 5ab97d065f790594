#include "DescriptorWait.h"

#include <cerrno>

#include <poll.h>

namespace {

// True when error says a non-blocking descriptor had nothing to give or no room to take.
bool WouldBlock(int error) noexcept
{
    // The two names are the same number on Linux, but POSIX allows them to differ; so on Linux no test
    // reaches the second comparison.
    return error == EAGAIN || error == EWOULDBLOCK; // NOLINT(misc-redundant-expression) GCOVR_EXCL_BR_LINE
}

} // namespace

int RetryAfterFailure(int fd, short events, int error) noexcept
{
    if (error == EINTR) {
        return 0;
    }
    if (!WouldBlock(error)) {
        return error;
    }
    pollfd watched{fd, events, 0};
    for (;;) {
        const int ready = poll(&watched, 1, -1);
        if (ready > 0) {
            return (watched.revents & POLLNVAL) != 0 ? EBADF : 0;
        }
        // A signal never restarts poll, so an interrupted wait simply starts again. A wait without a time
        // limit never answers 0, so no test reaches that branch.
        if (ready < 0 && errno != EINTR) { // GCOVR_EXCL_BR_LINE
            return errno;
        }
    }
}
