#include "ConsoleOutput.h"

#include "Platform.h"
#include "RuntimeError.h"

#include <array>
#include <atomic>
#include <charconv>
#include <cstring>

namespace {

constexpr int NotOpenForOutput = 105;

std::array<char, 128> Buffer{};
// Bytes of Buffer not yet sent. A signal's handler (or, on Windows, a console event's thread) may send
// them too, so whoever sends first takes them all at once and leaves none to send twice. The exchange
// takes no lock on any target here (32-bit ARMv5 makes it with the kernel's helper), as a handler needs.
std::atomic<std::size_t> Pending = 0;
bool Prepared = false;
bool LineMode = false;

// Settles once, at the first write, whether standard output is usable and how it is buffered.
void PrepareOutput() noexcept
{
    if (Prepared) {
        return;
    }
    Prepared = true;
    PrepareStreams([]() noexcept { static_cast<void>(SendPendingOutput()); });
    if (!IsOpenForItsDirection(StandardStream::Output)) {
        OutputRuntimeError(NotOpenForOutput);
    }
    LineMode = IsConsole(StandardStream::Output);
}

// Sends what is pending; 0, or the error number of the write that failed.
int SendPending() noexcept
{
    const std::size_t size = Pending.exchange(0);
    return size == 0 ? 0 : WriteAll(StandardStream::Output, Buffer.data(), size);
}

void Flush() noexcept
{
    const int error = SendPending();
    if (error != 0) {
        OutputRuntimeError(MeansNotOpen(error) ? NotOpenForOutput : error);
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

void WriteText(std::string_view text) noexcept
{
    PrepareOutput();
    while (!text.empty()) {
        const std::size_t held = Pending.load();
        const std::size_t room = Buffer.size() - held;
        const std::size_t taken = text.size() < room ? text.size() : room;
        std::memcpy(Buffer.data() + held, text.data(), taken);
        // Counted only once copied, so that a signal in between sends whole bytes alone.
        Pending.store(held + taken);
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
