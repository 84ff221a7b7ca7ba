#include "crypto/Tools.h"

#include <string.h>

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
    explicit_bzero(Data, Size);
}

} // namespace umorvek
