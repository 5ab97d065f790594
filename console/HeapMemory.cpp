#include "HeapMemory.h"

#include "RuntimeError.h"

#include <cstdlib>

namespace {

constexpr int OutOfMemory = 203;

} // namespace

void* AllocateOrStop(std::size_t size) noexcept
{
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        RuntimeError(OutOfMemory);
    }
    return memory;
}
