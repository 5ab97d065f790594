/*
 * Backs guarded buffers with pages reserved and committed in one call, aborting when Windows
 * refuses to map or protect them.
 */
#include "GuardedPages.h"

#include <cstdlib>

#include <windows.h>

std::size_t PageSize() noexcept
{
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    return system.dwPageSize;
}

unsigned char* MapPages(std::size_t size) noexcept
{
    void* pages = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (pages == nullptr) {
        std::abort();
    }
    return static_cast<unsigned char*>(pages);
}

void MakeInaccessible(unsigned char* page) noexcept
{
    // VirtualProtect fails without a place to store the old protection, even though nothing here
    // reads it.
    DWORD before = 0;
    if (VirtualProtect(page, PageSize(), PAGE_NOACCESS, &before) == 0) {
        std::abort();
    }
}

void UnmapPages(void* pages, std::size_t /*size*/) noexcept
{
    // MEM_RELEASE demands size 0 and the very address VirtualAlloc returned.
    VirtualFree(pages, 0, MEM_RELEASE);
}

bool DiedTouchingAnInaccessiblePage(int status) noexcept
{
    return static_cast<DWORD>(status) == EXCEPTION_ACCESS_VIOLATION;
}
