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

// Byte order, defined once for the digest (big-endian words) and the cipher
// (little-endian words); the compiler turns each into one load or store.
inline uint32_t LoadBigEndian32(const uint8_t Bytes[4])
{
    return (uint32_t(Bytes[0]) << 24) | (uint32_t(Bytes[1]) << 16) | (uint32_t(Bytes[2]) << 8) | uint32_t(Bytes[3]);
}

inline void StoreBigEndian32(uint32_t Value, uint8_t Bytes[4])
{
    Bytes[0] = uint8_t(Value >> 24);
    Bytes[1] = uint8_t(Value >> 16);
    Bytes[2] = uint8_t(Value >> 8);
    Bytes[3] = uint8_t(Value);
}

inline uint32_t LoadLittleEndian32(const uint8_t Bytes[4])
{
    return uint32_t(Bytes[0]) | (uint32_t(Bytes[1]) << 8) | (uint32_t(Bytes[2]) << 16) | (uint32_t(Bytes[3]) << 24);
}

inline void StoreLittleEndian32(uint32_t Value, uint8_t Bytes[4])
{
    Bytes[0] = uint8_t(Value);
    Bytes[1] = uint8_t(Value >> 8);
    Bytes[2] = uint8_t(Value >> 16);
    Bytes[3] = uint8_t(Value >> 24);
}

// Out[i] = A[i] ^ B[i] in ascending order; Out may alias A or B.
// A Count of zero or less writes nothing.
void XorBytes(const void* A, const void* B, void* Out, int32_t Count);

// Zero-fill that the optimiser may not drop, for keys, states and plaintext.
void SecureZero(void* Data, std::size_t Size);

} // namespace umorvek
