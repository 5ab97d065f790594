#include "HeapMemory.h"

#include "RuntimeError.h"

#include <cstdlib>

__attribute__((noinline)) void* AllocateOrStop(std::size_t size) noexcept
{
    // The driver asks for no empty block, so no test reaches the guard for one (a null answer to malloc(0)).
    void* memory = std::malloc(size == 0 ? 1 : size); // GCOVR_EXCL_BR_LINE
    if (memory == nullptr) {
        RuntimeErrorAt(OutOfMemoryError, __builtin_return_address(0));
    }
    return memory;
}
