/*
 * Places a buffer's end, not its start, on a page boundary, so the inaccessible page behind it
 * catches the first byte of overrun.
 */
#include "GuardedBuffer.h"

#include "GuardedPages.h"

#include <cstring>

GuardedBuffer MakeGuardedBuffer(std::size_t size) noexcept
{
    const std::size_t page = PageSize();
    // With 4096-byte pages, 4097 bytes take two data pages and start at offset 4095; size 0 maps
    // the inaccessible page alone.
    const std::size_t dataPages = (size + page - 1) / page;
    const std::size_t mappingSize = (dataPages + 1) * page;
    unsigned char* base = MapPages(mappingSize);
    MakeInaccessible(base + dataPages * page);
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
        UnmapPages(buffer.mapping, buffer.mappingSize);
    }
    buffer = {};
}
