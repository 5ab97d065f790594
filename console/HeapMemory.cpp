#include "HeapMemory.h"

#include "RuntimeError.h"

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

__attribute__((noinline)) void* AllocateOrStop(std::size_t size) noexcept
{
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        RuntimeErrorAt(OutOfMemoryError, __builtin_return_address(0));
    }
    return memory;
}

void SupplyPagesForWriting(void* memory, std::size_t size) noexcept
{
    const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t firstPage = (start + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t endPage = (start + size) & ~(pageSize - 1);
    if (endPage > firstPage) {
        // Only advice: on failure the pages still come one by one as they are first written.
        static_cast<void>(madvise(static_cast<unsigned char*>(memory) + (firstPage - start), endPage - firstPage,
                                  MADV_POPULATE_WRITE));
    }
}
