#include "HeapMemory.h"

#include "RuntimeError.h"

#include <cstdlib>

__attribute__((noinline)) void* AllocateOrStop(std::size_t size) noexcept
{
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        RuntimeErrorAt(OutOfMemoryError, __builtin_return_address(0));
    }
    return memory;
}
