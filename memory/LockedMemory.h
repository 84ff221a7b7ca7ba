#pragma once
// Memory for secrets (passwords, keys, key schedules, plain text) that the
// system is asked to keep in RAM, out of swap: mlock on POSIX, VirtualLock
// on Windows, and out of core dumps where it can. A refusal (a low
// RLIMIT_MEMLOCK, a small working set) is not an error: the memory serves
// all the same, unlocked, and the refusal is only counted.
//
// A lock is not counted per page: unlocking one object would unlock every
// other object on its pages. So small secrets come from an arena of pages
// locked once and never unlocked, and large ones get pages of their own,
// locked and returned with them. Whatever is returned is zero-filled first.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace umorvek {

// The largest secret the arena holds; a larger one gets pages of its own.
inline constexpr std::size_t ArenaLargest = std::size_t{16} << 10;
// What every secret's address is a multiple of.
inline constexpr std::size_t SecretAlignment = 64;

// Size bytes, zero-filled, locked where the system allows it; throws
// std::bad_alloc when there is no memory.
void* AllocateSecret(std::size_t Size);
// Zero-fills and returns what AllocateSecret(Size) gave.
void FreeSecret(void* Secret, std::size_t Size) noexcept;

// How often, since the start, the system agreed to lock pages for secrets
// and how often it refused.
struct TLockCounts {
    uint64_t Locked = 0;
    uint64_t Refused = 0;
};
TLockCounts LockCounts();

// One T in locked memory, made with its holder and destroyed, zero-filled,
// with it. Value-initialised when made without arguments.
template <class T>
class TLocked {
    static_assert(alignof(T) <= SecretAlignment);

public:
    template <class... TArgs>
    explicit TLocked(TArgs&&... Args) : Object(Make(std::forward<TArgs>(Args)...))
    {
    }
    TLocked(const TLocked&) = delete;
    TLocked& operator=(const TLocked&) = delete;
    ~TLocked()
    {
        Object->~T();
        FreeSecret(Object, sizeof(T));
    }
    T& operator*() const { return *Object; }
    T* operator->() const { return Object; }

private:
    template <class... TArgs>
    static T* Make(TArgs&&... Args)
    {
        void* const Memory = AllocateSecret(sizeof(T));
        try {
            return ::new (Memory) T(std::forward<TArgs>(Args)...);
        } catch (...) {
            FreeSecret(Memory, sizeof(T));
            throw;
        }
    }

    T* const Object;
};

// The standard containers' allocator of locked memory.
template <class T>
struct TLockedAllocator {
    using value_type = T;

    TLockedAllocator() = default;
    template <class U>
    TLockedAllocator(const TLockedAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t Count)
    {
        if (Count > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(AllocateSecret(Count * sizeof(T)));
    }
    void deallocate(T* Objects, std::size_t Count) noexcept { FreeSecret(Objects, Count * sizeof(T)); }
    friend bool operator==(const TLockedAllocator&, const TLockedAllocator&) { return true; }
};

// Bytes of plain text, as a std::vector holds them.
using TLockedBytes = std::vector<uint8_t, TLockedAllocator<uint8_t>>;

} // namespace umorvek
