#pragma once

#include <cstdint>

// A monotonic count of milliseconds, read as an unsigned 32-bit value that wraps at 2^32.
[[nodiscard]] std::uint32_t MillisecondCounter() noexcept;
