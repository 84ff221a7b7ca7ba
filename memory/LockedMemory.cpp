#include "memory/LockedMemory.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "memory/Pages.h"

namespace umorvek {

namespace {

std::atomic<uint64_t> LockedTimes{0};
std::atomic<uint64_t> RefusedTimes{0};

// crypto's SecureZero, which this room lies below: the fill counts as read
// by code the compiler cannot see, so it is never dropped as a dead store.
void ZeroFill(void* Bytes, std::size_t Size)
{
    std::memset(Bytes, 0, Size);
    __asm__ __volatile__("" : : "r"(Bytes) : "memory");
}

std::size_t WholePages(std::size_t Size)
{
    const std::size_t Page = pages::PageSize();
    if (Size > std::numeric_limits<std::size_t>::max() - Page)
        throw std::bad_alloc();
    return (Size + Page - 1) / Page * Page;
}

// Fresh pages, kept out of dumps and locked where the system allows it.
void* MapSecretPages(std::size_t Size)
{
    void* const Pages = pages::Map(Size);
    if (Pages == nullptr)
        throw std::bad_alloc();
    pages::KeepOutOfDumps(Pages, Size);
    (pages::Lock(Pages, Size) ? LockedTimes : RefusedTimes).fetch_add(1, std::memory_order_relaxed);
    return Pages;
}

// The small secrets, in pieces of a few sizes (SecretAlignment times a
// power of two) carved from blocks. A block is mapped and locked once and
// kept for the program's life, so no unlock ever reaches a page that another
// secret shares. A piece given back is zero-filled and kept for the next
// secret of its size, so free pieces always hold zeros, and taking or giving
// one is a push or a pop: every worker's cipher and buffers come from here.
class TArena {
public:
    void* Take(std::size_t Size)
    {
        const std::size_t Kind = KindOf(Size);
        std::lock_guard Lock(Mutex);
        std::vector<uint8_t*>& Free = Pieces[Kind];
        if (Free.empty())
            Carve(Kind);
        uint8_t* const Piece = Free.back();
        Free.pop_back();
        return Piece;
    }

    void Give(void* Secret, std::size_t Size)
    {
        // Only the first Size bytes were handed out; the rest are zeros.
        ZeroFill(Secret, Size);
        const std::size_t Kind = KindOf(Size);
        std::lock_guard Lock(Mutex);
        // Room for it was made when it was carved.
        Pieces[Kind].push_back(static_cast<uint8_t*>(Secret));
    }

private:
    static constexpr std::size_t BlockBytes = std::size_t{64} << 10;
    static constexpr std::size_t Kinds = 9;
    static_assert(SecretAlignment << (Kinds - 1) == ArenaLargest);

    static std::size_t PieceBytes(std::size_t Kind) { return SecretAlignment << Kind; }
    static std::size_t KindOf(std::size_t Size)
    {
        std::size_t Kind = 0;
        while (PieceBytes(Kind) < Size)
            ++Kind;
        return Kind;
    }

    // A piece of Kind onto its list, from what is left of the newest block
    // or from a new one; what is left of a block too small for it goes to
    // the lists of the smaller pieces.
    void Carve(std::size_t Kind)
    {
        if (Left < PieceBytes(Kind)) {
            for (std::size_t Smaller = Kind; Smaller-- > 0;)
                while (Left >= PieceBytes(Smaller))
                    Keep(Smaller);
            Next = static_cast<uint8_t*>(MapSecretPages(BlockBytes));
            Left = BlockBytes;
        }
        Keep(Kind);
    }

    void Keep(std::size_t Kind)
    {
        std::vector<uint8_t*>& Free = Pieces[Kind];
        // Reserved ahead, so that giving a piece back never allocates.
        Free.reserve(++Carved[Kind]);
        Free.push_back(Next);
        Next += PieceBytes(Kind);
        Left -= PieceBytes(Kind);
    }

    std::mutex Mutex;
    std::vector<uint8_t*> Pieces[Kinds];
    std::size_t Carved[Kinds] = {};
    uint8_t* Next = nullptr;
    std::size_t Left = 0;
};

// Never destroyed: a secret that outlives main (a static's) still has its
// arena to go back to.
TArena& Arena()
{
    static TArena* const Arena = new TArena;
    return *Arena;
}

} // namespace

void* AllocateSecret(std::size_t Size)
{
    if (Size <= ArenaLargest)
        return Arena().Take(Size);
    return MapSecretPages(WholePages(Size));
}

void FreeSecret(void* Secret, std::size_t Size) noexcept
{
    if (Secret == nullptr)
        return;
    if (Size <= ArenaLargest) {
        Arena().Give(Secret, Size);
        return;
    }
    // Only Size bytes were handed out; the rest of the last page is zeros.
    ZeroFill(Secret, Size);
    pages::Unmap(Secret, WholePages(Size));
}

TLockCounts LockCounts()
{
    return {LockedTimes.load(std::memory_order_relaxed), RefusedTimes.load(std::memory_order_relaxed)};
}

} // namespace umorvek
