#include "ConsoleOutput.h"

#include "Platform.h"
#include "RuntimeError.h"

#include <array>
#include <charconv>
#include <cstring>

namespace {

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
    PrepareStreams();
    if (!IsOpenForItsDirection(StandardStream::Output)) {
        OutputRuntimeError(NotOpenForOutput);
    }
    LineMode = IsConsole(StandardStream::Output);
}

void Flush() noexcept
{
    if (Pending == 0) {
        return;
    }
    const int error = WriteAll(StandardStream::Output, Buffer.data(), Pending);
    Pending = 0;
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
    const bool sent = WriteAll(StandardStream::Output, Buffer.data(), Pending) == 0;
    Pending = 0;
    return sent;
}
