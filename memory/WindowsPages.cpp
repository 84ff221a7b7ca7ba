#include "memory/Pages.h"

#include <windows.h>

namespace umorvek::pages {

std::size_t PageSize()
{
    static const std::size_t Size = [] {
        SYSTEM_INFO Info;
        ::GetSystemInfo(&Info);
        return static_cast<std::size_t>(Info.dwPageSize);
    }();
    return Size;
}

void* Map(std::size_t Size) { return ::VirtualAlloc(nullptr, Size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE); }

void Unmap(void* Pages, std::size_t) { ::VirtualFree(Pages, 0, MEM_RELEASE); }

// Within the process's minimum working set, which by default holds the
// arena but not a large buffer: those are refused, and used unlocked.
bool Lock(void* Pages, std::size_t Size) { return ::VirtualLock(Pages, Size) != 0; }

// The program turns the crash dialog, and so the dump taken from it, off at
// start; there is no finer switch to add here.
void KeepOutOfDumps(void*, std::size_t) {}

} // namespace umorvek::pages
