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

// Byte order, defined once for the digest (big-endian words), the cipher
// (little-endian words) and the journal (little-endian throughout); the
// compiler turns each into one load or store.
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

inline uint64_t LoadBigEndian64(const uint8_t Bytes[8])
{
    return (uint64_t(Bytes[0]) << 56) | (uint64_t(Bytes[1]) << 48) | (uint64_t(Bytes[2]) << 40) |
           (uint64_t(Bytes[3]) << 32) | (uint64_t(Bytes[4]) << 24) | (uint64_t(Bytes[5]) << 16) |
           (uint64_t(Bytes[6]) << 8) | uint64_t(Bytes[7]);
}

inline void StoreBigEndian64(uint64_t Value, uint8_t Bytes[8])
{
    Bytes[0] = uint8_t(Value >> 56);
    Bytes[1] = uint8_t(Value >> 48);
    Bytes[2] = uint8_t(Value >> 40);
    Bytes[3] = uint8_t(Value >> 32);
    Bytes[4] = uint8_t(Value >> 24);
    Bytes[5] = uint8_t(Value >> 16);
    Bytes[6] = uint8_t(Value >> 8);
    Bytes[7] = uint8_t(Value);
}

inline uint64_t LoadLittleEndian64(const uint8_t Bytes[8])
{
    return uint64_t(Bytes[0]) | (uint64_t(Bytes[1]) << 8) | (uint64_t(Bytes[2]) << 16) | (uint64_t(Bytes[3]) << 24) |
           (uint64_t(Bytes[4]) << 32) | (uint64_t(Bytes[5]) << 40) | (uint64_t(Bytes[6]) << 48) |
           (uint64_t(Bytes[7]) << 56);
}

inline void StoreLittleEndian64(uint64_t Value, uint8_t Bytes[8])
{
    Bytes[0] = uint8_t(Value);
    Bytes[1] = uint8_t(Value >> 8);
    Bytes[2] = uint8_t(Value >> 16);
    Bytes[3] = uint8_t(Value >> 24);
    Bytes[4] = uint8_t(Value >> 32);
    Bytes[5] = uint8_t(Value >> 40);
    Bytes[6] = uint8_t(Value >> 48);
    Bytes[7] = uint8_t(Value >> 56);
}

// Out[i] = A[i] ^ B[i] in ascending order; Out may alias A or B.
// A Count of zero or less writes nothing.
void XorBytes(const void* A, const void* B, void* Out, int32_t Count);

// Zero-fill that the optimiser may not drop, for keys, states and plaintext.
void SecureZero(void* Data, std::size_t Size);

// Whether A and B hold the same Size bytes, in a time that depends on Size
// alone: for values made with a secret key, where stopping at the first
// difference would tell a guesser how much of a guess was right.
bool SecureEqual(const void* A, const void* B, std::size_t Size);

} // namespace umorvek
