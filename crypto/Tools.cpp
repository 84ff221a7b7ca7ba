#include "crypto/Tools.h"

#include <cstring>

namespace umorvek {

void XorBytes(const void* A, const void* B, void* Out, int32_t Count)
{
    const auto* Left = static_cast<const uint8_t*>(A);
    const auto* Right = static_cast<const uint8_t*>(B);
    auto* Target = static_cast<uint8_t*>(Out);
    for (int32_t Index = 0; Index < Count; ++Index)
        Target[Index] = Left[Index] ^ Right[Index];
}

void SecureZero(void* Data, std::size_t Size)
{
    // An empty buffer may have no address at all.
    if (Size == 0)
        return;
    std::memset(Data, 0, Size);
    // The bytes count as read by code the compiler cannot see, so it may not
    // drop the fill as a store to memory nobody reads (explicit_bzero does
    // the same, but not every C library has it).
    __asm__ __volatile__("" : : "r"(Data) : "memory");
}

bool SecureEqual(const void* A, const void* B, std::size_t Size)
{
    const auto* Left = static_cast<const uint8_t*>(A);
    const auto* Right = static_cast<const uint8_t*>(B);
    uint8_t Differences = 0;
    for (std::size_t Index = 0; Index < Size; ++Index) {
        Differences |= Left[Index] ^ Right[Index];
        // The compiler cannot see what this makes of Differences, so it may
        // not end the loop early once a byte differs.
        __asm__("" : "+r"(Differences));
    }
    return Differences == 0;
}

} // namespace umorvek
