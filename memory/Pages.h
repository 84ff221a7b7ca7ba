#pragma once
// The system's half of locked memory: whole pages, mapped, locked, kept out
// of core dumps and returned. The POSIX and the Win32 forms sit beside each
// other (PosixPages.cpp, WindowsPages.cpp); nothing outside this room calls
// them.

#include <cstddef>

namespace umorvek::pages {

std::size_t PageSize();
// Size bytes (a multiple of PageSize) of fresh zero-filled pages; null when
// the system has none.
void* Map(std::size_t Size);
// Unmapping ends the lock as well.
void Unmap(void* Pages, std::size_t Size);
// Whether the system agreed to keep the pages in RAM; a refusal (a low
// RLIMIT_MEMLOCK, a small working set) is not an error.
bool Lock(void* Pages, std::size_t Size);
// Left out of a core dump where the system can leave them out.
void KeepOutOfDumps(void* Pages, std::size_t Size);

} // namespace umorvek::pages
