#include "ConsoleOutput.h"

#include "DescriptorWait.h"
#include "RuntimeError.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int OutputFd = STDOUT_FILENO;
constexpr int NotOpenForOutput = 105;

std::array<char, 128> Buffer{};
std::size_t Pending = 0;
bool Prepared = false;
bool LineMode = false;

// Settles once, at the first write, whether standard output is usable and how it is buffered.
void PrepareOutput() noexcept
{
    if (Prepared) {
        return;
    }
    Prepared = true;
    // A reader that went away must surface as EPIPE from write, not end the process by signal.
    // It cannot fail: both arguments are valid.
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
    const int flags = fcntl(OutputFd, F_GETFL);
    if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY) {
        OutputRuntimeError(NotOpenForOutput);
    }
    LineMode = isatty(OutputFd) == 1;
}

void Flush() noexcept
{
    if (Pending == 0) {
        return;
    }
    const int error = WriteAll(OutputFd, Buffer.data(), Pending);
    Pending = 0;
    if (error != 0) {
        OutputRuntimeError(error == EBADF ? NotOpenForOutput : error);
    }
}

// Plain decimal digits, a minus sign only for a negative value, no padding or grouping.
void WriteDecimal(std::int64_t value) noexcept
{
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    WriteText({digits.data(), result.ptr});
}

} // namespace

int WriteAll(int fd, const void* data, std::size_t size) noexcept
{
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

void WriteText(std::string_view text) noexcept
{
    PrepareOutput();
    while (!text.empty()) {
        const std::size_t room = Buffer.size() - Pending;
        const std::size_t taken = text.size() < room ? text.size() : room;
        std::memcpy(Buffer.data() + Pending, text.data(), taken);
        Pending += taken;
        text.remove_prefix(taken);
        if (Pending == Buffer.size()) {
            Flush();
        }
    }
}

void WriteUnsigned(std::uint32_t value) noexcept
{
    WriteDecimal(value);
}

void WriteSigned(std::int32_t value) noexcept
{
    WriteDecimal(value);
}

void EndLine() noexcept
{
    WriteText("\r\n");
    if (LineMode) {
        Flush();
    }
}

void FinishOutput() noexcept
{
    PrepareOutput();
    Flush();
}

bool SendPendingOutput() noexcept
{
    if (Pending == 0) {
        return true;
    }
    const bool sent = WriteAll(OutputFd, Buffer.data(), Pending) == 0;
    Pending = 0;
    return sent;
}
