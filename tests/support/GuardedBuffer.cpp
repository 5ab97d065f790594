#include "GuardedBuffer.h"

#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

GuardedBuffer MakeGuardedBuffer(std::size_t size) noexcept
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t dataPages = (size + page - 1) / page;
    const std::size_t mappingSize = (dataPages + 1) * page;
    void* mapping = mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        std::abort();
    }
    auto* base = static_cast<unsigned char*>(mapping);
    // cppcheck-suppress nullPointerArithmeticOutOfMemory ; mmap fails with MAP_FAILED, tested above, never null
    if (mprotect(base + dataPages * page, page, PROT_NONE) != 0) {
        std::abort();
    }
    return {base, mappingSize, {base + dataPages * page - size, size}};
}

GuardedBuffer MakeGuardedCopy(const unsigned char* source, std::size_t size, std::size_t slack) noexcept
{
    GuardedBuffer buffer = MakeGuardedBuffer(size + slack);
    if (size != 0) {
        std::memcpy(buffer.bytes.data(), source, size);
    }
    return buffer;
}

void ReleaseGuardedBuffer(GuardedBuffer& buffer) noexcept
{
    if (buffer.mapping != nullptr) {
        munmap(buffer.mapping, buffer.mappingSize);
    }
    buffer = {};
}
