#include "memory/Pages.h"

#include <sys/mman.h>
#include <unistd.h>

namespace umorvek::pages {

std::size_t PageSize()
{
    static const auto Size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return Size;
}

void* Map(std::size_t Size)
{
    void* const Pages = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return Pages == MAP_FAILED ? nullptr : Pages;
}

void Unmap(void* Pages, std::size_t Size) { ::munmap(Pages, Size); }

bool Lock(void* Pages, std::size_t Size) { return ::mlock(Pages, Size) == 0; }

void KeepOutOfDumps(void* Pages, std::size_t Size)
{
    // Dumps are off from the start; this keeps the secrets out of one that
    // a debugger or the system takes all the same. Linux only.
#ifdef MADV_DONTDUMP
    ::madvise(Pages, Size, MADV_DONTDUMP);
#else
    (void)Pages;
    (void)Size;
#endif
}

} // namespace umorvek::pages
