#pragma once

#include <cstddef>

// Returns size bytes (at least one) of uninitialised heap memory, to be released with std::free; when
// the heap cannot meet the request the program stops with the out-of-memory run-time error, naming the
// code that asked.
[[nodiscard]] void* AllocateOrStop(std::size_t size) noexcept;
