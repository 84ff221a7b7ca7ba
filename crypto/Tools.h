#pragma once
// Byte and word helpers shared by the ciphers and the digest.

#include <cstddef>
#include <cstdint>

namespace umorvek {

// Rotation by Count modulo 32: a count of 32 leaves the value unchanged.
constexpr uint32_t RotateLeft32(uint32_t Value, uint32_t Count)
{
    Count &= 31;
    return Count == 0 ? Value : (Value << Count) | (Value >> (32 - Count));
}

constexpr uint32_t RotateRight32(uint32_t Value, uint32_t Count)
{
    Count &= 31;
    return Count == 0 ? Value : (Value >> Count) | (Value << (32 - Count));
}

// Out[i] = A[i] ^ B[i] in ascending order; Out may alias A or B.
// A Count of zero or less writes nothing.
void XorBytes(const void* A, const void* B, void* Out, int32_t Count);

// Zero-fill that the optimiser may not drop, for keys, states and plaintext.
void SecureZero(void* Data, std::size_t Size);

} // namespace umorvek
