#include "crypto/Sha1.h"

#include "crypto/Tools.h"

#include <cstring>

namespace umorvek {

namespace {

inline uint32_t LoadBigEndian32(const uint8_t* Bytes)
{
    return (uint32_t(Bytes[0]) << 24) | (uint32_t(Bytes[1]) << 16) | (uint32_t(Bytes[2]) << 8) |
           uint32_t(Bytes[3]);
}

inline void StoreBigEndian32(uint32_t Value, uint8_t* Bytes)
{
    Bytes[0] = uint8_t(Value >> 24);
    Bytes[1] = uint8_t(Value >> 16);
    Bytes[2] = uint8_t(Value >> 8);
    Bytes[3] = uint8_t(Value);
}

// Step T (group Group: twenty steps each). The caller renames the five
// working words instead of moving them, so they stay in registers: this step
// adds into E and rotates B, which is exactly the shift of the words that one
// step performs. The schedule word is expanded here rather than in a pass of
// its own, so that its arithmetic overlaps the step's and the step does not
// wait on a store just made.
template <int Group>
inline void Step(uint32_t A, uint32_t& B, uint32_t C, uint32_t D, uint32_t& E, uint32_t (&Schedule)[80], int T)
{
    if (T >= 16)
        Schedule[T] = RotateLeft32(Schedule[T - 3] ^ Schedule[T - 8] ^ Schedule[T - 14] ^ Schedule[T - 16], 1);
    const uint32_t Word = Schedule[T];
    uint32_t Mixed;
    uint32_t Constant;
    if constexpr (Group == 0) {
        // Same bits as (B & C) | (~B & D), one operation fewer.
        Mixed = D ^ (B & (C ^ D));
        Constant = 0x5A827999;
    } else if constexpr (Group == 2) {
        // Majority of B, C and D.
        Mixed = (B & C) | (D & (B | C));
        Constant = 0x8F1BBCDC;
    } else {
        Mixed = B ^ C ^ D;
        Constant = Group == 1 ? 0x6ED9EBA1 : 0xCA62C1D6;
    }
    E += RotateLeft32(A, 5) + Mixed + Word + Constant;
    B = RotateLeft32(B, 30);
}

// The twenty steps of group Group; after every five the words are back in
// their own names.
template <int Group>
inline void TwentySteps(uint32_t& A, uint32_t& B, uint32_t& C, uint32_t& D, uint32_t& E, uint32_t (&Schedule)[80])
{
    for (int T = 20 * Group; T < 20 * Group + 20; T += 5) {
        Step<Group>(A, B, C, D, E, Schedule, T);
        Step<Group>(E, A, B, C, D, Schedule, T + 1);
        Step<Group>(D, E, A, B, C, Schedule, T + 2);
        Step<Group>(C, D, E, A, B, Schedule, T + 3);
        Step<Group>(B, C, D, E, A, Schedule, T + 4);
    }
}

// Compresses one 64-byte block into Hash. Whole blocks of the caller's data
// are compressed straight from its buffer, so this reads any memory, not only
// the state's Block.
void Compress(uint32_t (&Hash)[5], const uint8_t* Data)
{
    uint32_t Schedule[80];
    for (int Index = 0; Index < 16; ++Index)
        Schedule[Index] = LoadBigEndian32(Data + 4 * Index);

    uint32_t A = Hash[0];
    uint32_t B = Hash[1];
    uint32_t C = Hash[2];
    uint32_t D = Hash[3];
    uint32_t E = Hash[4];
    TwentySteps<0>(A, B, C, D, E, Schedule);
    TwentySteps<1>(A, B, C, D, E, Schedule);
    TwentySteps<2>(A, B, C, D, E, Schedule);
    TwentySteps<3>(A, B, C, D, E, Schedule);
    Hash[0] += A;
    Hash[1] += B;
    Hash[2] += C;
    Hash[3] += D;
    Hash[4] += E;

    // The schedule is the message in another form.
    SecureZero(Schedule, sizeof Schedule);
}

} // namespace

void Sha1Start(TSha1State& State)
{
    State.HashValue[0] = 0x67452301;
    State.HashValue[1] = 0xEFCDAB89;
    State.HashValue[2] = 0x98BADCFE;
    State.HashValue[3] = 0x10325476;
    State.HashValue[4] = 0xC3D2E1F0;
    State.BitCountHigh = 0;
    State.BitCountLow = 0;
    SecureZero(State.Block, sizeof State.Block);
    State.BlockFill = 0;
}

void Sha1Feed(TSha1State& State, const void* Data, uint32_t Length)
{
    if (Length == 0)
        return;

    // Eight bits per byte: up to 35 bits, so add on 64 bits and carry by hand.
    const uint64_t Bits = uint64_t(Length) << 3;
    const uint32_t OldLow = State.BitCountLow;
    State.BitCountLow = OldLow + uint32_t(Bits);
    State.BitCountHigh += uint32_t(Bits >> 32) + (State.BitCountLow < OldLow ? 1 : 0);

    const auto* Bytes = static_cast<const uint8_t*>(Data);
    if (State.BlockFill > 0) {
        const uint32_t Room = 64 - uint32_t(State.BlockFill);
        const uint32_t Taken = Length < Room ? Length : Room;
        std::memcpy(State.Block + State.BlockFill, Bytes, Taken);
        State.BlockFill += int32_t(Taken);
        Bytes += Taken;
        Length -= Taken;
        if (State.BlockFill < 64)
            return;
        State.BlockFill = 0;
        Sha1Transform(State);
    }

    // Block is all zero here and stays so: whole blocks bypass it.
    for (; Length >= 64; Length -= 64, Bytes += 64)
        Compress(State.HashValue, Bytes);

    std::memcpy(State.Block, Bytes, Length);
    State.BlockFill = int32_t(Length);
}

void Sha1Finish(TSha1State& State, TSha1Digest& Digest)
{
    // Bytes after the marker are already zero: Block is zero from BlockFill on.
    State.Block[State.BlockFill] = 0x80;
    if (State.BlockFill >= 56)
        Sha1Transform(State);
    StoreBigEndian32(State.BitCountHigh, State.Block + 56);
    StoreBigEndian32(State.BitCountLow, State.Block + 60);
    Sha1Transform(State);

    for (int Index = 0; Index < 5; ++Index)
        StoreBigEndian32(State.HashValue[Index], Digest.data() + 4 * Index);
    SecureZero(&State, sizeof State);
}

void Sha1Transform(TSha1State& State)
{
    Compress(State.HashValue, State.Block);
    SecureZero(State.Block, sizeof State.Block);
}

} // namespace umorvek
