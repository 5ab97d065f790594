/*
 * Backs guarded buffers with private anonymous mappings, aborting when the system refuses to map
 * or protect a page.
 */
#include "GuardedPages.h"

#include <csignal>
#include <cstdlib>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

std::size_t PageSize() noexcept
{
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

unsigned char* MapPages(std::size_t size) noexcept
{
    void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, which is not null.
    if (mapping == MAP_FAILED) {
        std::abort();
    }
    return static_cast<unsigned char*>(mapping);
}

void MakeInaccessible(unsigned char* page) noexcept
{
    if (mprotect(page, PageSize(), PROT_NONE) != 0) {
        std::abort();
    }
}

// cppcheck-suppress constParameterPointer ; munmap gives the pages back, which is more than reading them
void UnmapPages(void* pages, std::size_t size) noexcept
{
    munmap(pages, size);
}

bool DiedTouchingAnInaccessiblePage(int status) noexcept
{
    // status is in the form wait gives, so WTERMSIG means something only once WIFSIGNALED holds.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV;
}
