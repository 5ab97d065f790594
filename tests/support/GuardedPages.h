#pragma once

#include <cstddef>

// The operating system's side of guarded buffers: whole pages of memory, one of which can be made
// inaccessible. Any failure aborts the test, which cannot go on without them.

[[nodiscard]] std::size_t PageSize() noexcept;
[[nodiscard]] unsigned char* MapPages(std::size_t size) noexcept;
void MakeInaccessible(unsigned char* page) noexcept;
void UnmapPages(void* pages, std::size_t size) noexcept;

// True when a process's exit status, as a death test sees it, says a touch of an inaccessible page ended it.
[[nodiscard]] bool DiedTouchingAnInaccessiblePage(int status) noexcept;
