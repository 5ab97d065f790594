#pragma once

#include <cstddef>

// Returns size bytes (at least one) of uninitialised heap memory, to be released with std::free; when
// the heap cannot meet the request the program stops with the out-of-memory run-time error, naming the
// code that asked.
[[nodiscard]] void* AllocateOrStop(std::size_t size) noexcept;

// Advises the kernel to supply at once the pages lying wholly inside a buffer that is about to be
// written from end to end, which costs less than a fault at each page's first write; a kernel without
// that facility leaves the pages to come on first touch as before. The platform layer implements it.
void SupplyPagesForWriting(void* memory, std::size_t size) noexcept;
