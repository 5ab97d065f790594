#pragma once

#include <cstddef>
#include <span>

// A heap-independent buffer of exactly the requested size that ends against an inaccessible page, so a
// write or read even one byte past its end faults at once.
struct GuardedBuffer {
    unsigned char* mapping = nullptr;
    std::size_t mappingSize = 0;
    std::span<unsigned char> bytes;
};

[[nodiscard]] GuardedBuffer MakeGuardedBuffer(std::size_t size) noexcept;
// A guarded buffer holding a copy of size bytes from source, followed by slack bytes that may be read
// (their contents undefined) before the inaccessible page.
[[nodiscard]] GuardedBuffer MakeGuardedCopy(const unsigned char* source, std::size_t size,
                                            std::size_t slack = 0) noexcept;
void ReleaseGuardedBuffer(GuardedBuffer& buffer) noexcept;
