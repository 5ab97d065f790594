#include "ConsoleOutput.h"

#include "Platform.h"
#include "RuntimeError.h"

#include <array>
#include <atomic>
#include <charconv>
#include <cstring>
#include <thread>

namespace {

constexpr int NotOpenForOutput = 105;

std::array<char, 128> Buffer{};
// Bytes of Buffer the program has written, and of those the bytes already sent. Only the program's own
// thread adds bytes, and it starts Buffer again only once all of them are sent, so a sender in a signal's
// handler (or, on Windows, a console event's thread) never sends a byte twice or out of order.
std::atomic<std::size_t> Held = 0;
std::atomic<std::size_t> Sent = 0;
// Set while one sender writes out of Buffer. A handler that finds it set leaves the bytes to the send
// under way; the exchange takes no lock on any target here (32-bit ARMv5 makes it with the kernel's
// helper), as a handler needs.
std::atomic<int> Sending = 0;
bool Prepared = false;
bool LineMode = false;

// Sends the held bytes not yet sent unless another sender has the claim; false in that case, else true
// with error set to 0 or the error number of the write that failed.
[[nodiscard]] bool TrySending(int& error) noexcept
{
    int free = 0;
    if (!Sending.compare_exchange_strong(free, 1)) {
        return false;
    }
    const std::size_t held = Held.load();
    const std::size_t sent = Sent.load();
    error = 0;
    if (sent < held) {
        error = WriteAll(StandardStream::Output, Buffer.data() + sent, held - sent);
        if (error == 0) {
            Sent.store(held);
        }
    }
    Sending.store(0);
    return true;
}

// Sends what is pending for the program's own thread, waiting while another sender has the bytes;
// 0, or the error number of the write that failed. An ending signal that came during the send ends the
// process as soon as it is done.
int SendPending() noexcept
{
    int error = 0;
    // Only a console event's thread (Windows) sends beside this one, so on Linux no test reaches the wait.
    while (!TrySending(error)) {   // GCOVR_EXCL_BR_LINE
        std::this_thread::yield(); // GCOVR_EXCL_LINE
    }
    EndIfLeftToSending();
    return error;
}

void Flush() noexcept
{
    const int error = SendPending();
    if (error != 0) {
        OutputRuntimeError(MeansNotOpen(error) ? NotOpenForOutput : error);
    }
    // Only this thread adds bytes, and none came since the send, so Buffer can start again.
    Held.store(0);
    Sent.store(0);
}

// For an ending signal or console event: sends what is pending unless a send is under way, which then
// sends it; false in that case.
bool SendBeforeEnding() noexcept
{
    int ignored = 0;
    return TrySending(ignored);
}

// Settles once, at the first write, whether standard output is usable and how it is buffered.
void PrepareOutput() noexcept
{
    if (Prepared) {
        return;
    }
    Prepared = true;
    PrepareStreams(SendBeforeEnding);
    if (!IsOpenForItsDirection(StandardStream::Output)) {
        OutputRuntimeError(NotOpenForOutput);
    }
    LineMode = IsConsole(StandardStream::Output);
}

// Plain decimal digits, a minus sign only for a negative value, no padding or grouping.
void WriteDecimal(std::int64_t value) noexcept
{
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    WriteText({digits.data(), result.ptr});
}

} // namespace

void WriteText(std::string_view text) noexcept
{
    PrepareOutput();
    while (!text.empty()) {
        const std::size_t held = Held.load();
        const std::size_t room = Buffer.size() - held;
        const std::size_t taken = text.size() < room ? text.size() : room;
        std::memcpy(Buffer.data() + held, text.data(), taken);
        // Counted only once copied, so that a signal in between sends whole bytes alone.
        Held.store(held + taken);
        text.remove_prefix(taken);
        if (held + taken == Buffer.size()) {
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
    return SendPending() == 0;
}
