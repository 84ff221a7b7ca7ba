#include "crypto/Sha1.h"

#include "crypto/Tools.h"

#include <cstddef>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define UMORVEK_SHA1_INSTRUCTIONS 1
#endif

namespace umorvek {

namespace {

constexpr std::size_t BlockSize = 64;

// --- Portable compression ---------------------------------------------------

// Step T of eighty. The caller renames the five working words instead of
// moving them, so they stay in registers: this step adds into E and rotates B,
// which is exactly the shift of the words that one step performs. The
// schedule is a window of the last sixteen words, expanded in place as the
// steps go, so that its arithmetic overlaps the step's.
template <int T>
[[gnu::always_inline]] inline void Step(uint32_t A, uint32_t& B, uint32_t C, uint32_t D, uint32_t& E, uint32_t (&Window)[16])
{
    if constexpr (T >= 16)
        Window[T % 16] =
            RotateLeft32(Window[(T - 3) % 16] ^ Window[(T - 8) % 16] ^ Window[(T - 14) % 16] ^ Window[T % 16], 1);
    uint32_t Mixed;
    uint32_t Constant;
    if constexpr (T < 20) {
        // Same bits as (B & C) | (~B & D), one operation fewer.
        Mixed = D ^ (B & (C ^ D));
        Constant = 0x5A827999;
    } else if constexpr (T >= 40 && T < 60) {
        // Majority of B, C and D.
        Mixed = (B & C) | (D & (B | C));
        Constant = 0x8F1BBCDC;
    } else {
        Mixed = B ^ C ^ D;
        Constant = T < 40 ? 0x6ED9EBA1 : 0xCA62C1D6;
    }
    E += RotateLeft32(A, 5) + Mixed + Window[T % 16] + Constant;
    B = RotateLeft32(B, 30);
}

// Five steps from step 5 * Five; after them the words are back in their names.
template <int Five>
[[gnu::always_inline]] inline void FiveSteps(uint32_t& A, uint32_t& B, uint32_t& C, uint32_t& D, uint32_t& E, uint32_t (&Window)[16])
{
    Step<5 * Five>(A, B, C, D, E, Window);
    Step<5 * Five + 1>(E, A, B, C, D, Window);
    Step<5 * Five + 2>(D, E, A, B, C, Window);
    Step<5 * Five + 3>(C, D, E, A, B, Window);
    Step<5 * Five + 4>(B, C, D, E, A, Window);
}

// Inlined whole: as a call of its own the five words would go through memory.
template <int... Fives>
[[gnu::always_inline]] inline void EightySteps(uint32_t& A, uint32_t& B, uint32_t& C, uint32_t& D, uint32_t& E, uint32_t (&Window)[16],
                        std::integer_sequence<int, Fives...>)
{
    (FiveSteps<Fives>(A, B, C, D, E, Window), ...);
}

// Every step fully unrolled, every index a constant. The window is the message
// in another form: it is wiped once when the last block is done, not after
// each block, since nothing else can read it while this call runs.
void CompressPortable(uint32_t (&Hash)[5], const uint8_t* Data, std::size_t Blocks)
{
    uint32_t Window[16];
    for (; Blocks > 0; --Blocks, Data += BlockSize) {
        for (int Index = 0; Index < 16; ++Index)
            Window[Index] = LoadBigEndian32(Data + 4 * Index);
        uint32_t A = Hash[0];
        uint32_t B = Hash[1];
        uint32_t C = Hash[2];
        uint32_t D = Hash[3];
        uint32_t E = Hash[4];
        EightySteps(A, B, C, D, E, Window, std::make_integer_sequence<int, 16>{});
        Hash[0] += A;
        Hash[1] += B;
        Hash[2] += C;
        Hash[3] += D;
        Hash[4] += E;
    }
    SecureZero(Window, sizeof Window);
}

// --- The processor's SHA instructions ---------------------------------------

#ifdef UMORVEK_SHA1_INSTRUCTIONS

#define UMORVEK_SHA_TARGET __attribute__((target("sha,sse4.1")))

// Four steps, Group of twenty, on the schedule words 4 Group .. 4 Group + 3.
// Message[Group % 4] holds them, computed from the four groups before, whose
// vectors it replaces. Previous is the state before the previous group: its A
// rotated is this group's E.
template <int Group>
[[gnu::always_inline]] UMORVEK_SHA_TARGET inline void FourSteps(__m128i& Abcd, __m128i& Previous, __m128i (&Message)[4], __m128i E0)
{
    __m128i& Words = Message[Group % 4];
    if constexpr (Group >= 4)
        Words = _mm_sha1msg2_epu32(
            _mm_xor_si128(_mm_sha1msg1_epu32(Words, Message[(Group + 1) % 4]), Message[(Group + 2) % 4]),
            Message[(Group + 3) % 4]);
    const __m128i E = Group == 0 ? _mm_add_epi32(E0, Words) : _mm_sha1nexte_epu32(Previous, Words);
    Previous = Abcd;
    Abcd = _mm_sha1rnds4_epu32(Abcd, E, Group / 5);
}

template <int... Groups>
[[gnu::always_inline]] UMORVEK_SHA_TARGET inline void TwentyGroups(__m128i& Abcd, __m128i& Previous, __m128i (&Message)[4], __m128i E0,
                                            std::integer_sequence<int, Groups...>)
{
    (FourSteps<Groups>(Abcd, Previous, Message, E0), ...);
}

// The message words live in vector registers only: there is nothing to wipe.
UMORVEK_SHA_TARGET void CompressWithInstructions(uint32_t (&Hash)[5], const uint8_t* Data, std::size_t Blocks)
{
    // The instructions hold A in the highest lane and E alone in the highest
    // lane of its own register; each 16 bytes of message, read big-endian,
    // are reversed whole into that order.
    const __m128i Reverse = _mm_set_epi64x(0x0001020304050607, 0x08090A0B0C0D0E0F);
    __m128i Abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Hash)), 0x1B);
    __m128i E0 = _mm_set_epi32(int(Hash[4]), 0, 0, 0);
    for (; Blocks > 0; --Blocks, Data += BlockSize) {
        __m128i Message[4];
        for (int Index = 0; Index < 4; ++Index)
            Message[Index] =
                _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + 16 * Index)), Reverse);
        const __m128i AbcdBefore = Abcd;
        __m128i Previous;
        TwentyGroups(Abcd, Previous, Message, E0, std::make_integer_sequence<int, 20>{});
        E0 = _mm_sha1nexte_epu32(Previous, E0);
        Abcd = _mm_add_epi32(Abcd, AbcdBefore);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Hash), _mm_shuffle_epi32(Abcd, 0x1B));
    Hash[4] = uint32_t(_mm_extract_epi32(E0, 3));
}

#undef UMORVEK_SHA_TARGET

bool ProcessorHas(TSha1Path Path)
{
    if (Path == TSha1Path::Portable)
        return true;
    // Asked of the processor itself: not every compiler knows "sha" as a
    // feature name for __builtin_cpu_supports.
    unsigned A = 0, B = 0, C = 0, D = 0;
    const bool Sha = __get_cpuid_count(7, 0, &A, &B, &C, &D) && (B & bit_SHA) != 0;
    return Sha && __get_cpuid(1, &A, &B, &C, &D) && (C & bit_SSE4_1) != 0;
}

#else

bool ProcessorHas(TSha1Path Path)
{
    return Path == TSha1Path::Portable;
}

#endif

// The one place that chooses: the best path this processor has, once.
TSha1Path& ActivePath()
{
    static TSha1Path Path =
        ProcessorHas(TSha1Path::ShaInstructions) ? TSha1Path::ShaInstructions : TSha1Path::Portable;
    return Path;
}

void Compress(uint32_t (&Hash)[5], const uint8_t* Data, std::size_t Blocks)
{
#ifdef UMORVEK_SHA1_INSTRUCTIONS
    if (ActivePath() == TSha1Path::ShaInstructions) {
        CompressWithInstructions(Hash, Data, Blocks);
        return;
    }
#endif
    CompressPortable(Hash, Data, Blocks);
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
        const uint32_t Room = BlockSize - uint32_t(State.BlockFill);
        const uint32_t Taken = Length < Room ? Length : Room;
        std::memcpy(State.Block + State.BlockFill, Bytes, Taken);
        State.BlockFill += int32_t(Taken);
        Bytes += Taken;
        Length -= Taken;
        if (State.BlockFill < int32_t(BlockSize))
            return;
        State.BlockFill = 0;
        Sha1Transform(State);
    }

    // Block is all zero here and stays so: whole blocks are compressed
    // straight from the caller's buffer, all in one call.
    const std::size_t Blocks = Length / BlockSize;
    if (Blocks > 0)
        Compress(State.HashValue, Bytes, Blocks);
    Bytes += Blocks * BlockSize;
    Length %= BlockSize;

    std::memcpy(State.Block, Bytes, Length);
    State.BlockFill = int32_t(Length);
}

void Sha1Finish(TSha1State& State, TSha1Digest& Digest)
{
    // Bytes after the marker are already zero: Block is zero from BlockFill on.
    State.Block[State.BlockFill] = 0x80;
    if (State.BlockFill >= 56)
        Sha1Transform(State);
    StoreBigEndian64((uint64_t(State.BitCountHigh) << 32) | State.BitCountLow, State.Block + 56);
    Sha1Transform(State);

    for (int Index = 0; Index < 5; ++Index)
        StoreBigEndian32(State.HashValue[Index], Digest.data() + 4 * Index);
    SecureZero(&State, sizeof State);
}

void Sha1Transform(TSha1State& State)
{
    Compress(State.HashValue, State.Block, 1);
    SecureZero(State.Block, sizeof State.Block);
}

TSha1Path Sha1ActivePath()
{
    return ActivePath();
}

bool Sha1UsePath(TSha1Path Path)
{
    if (!ProcessorHas(Path))
        return false;
    ActivePath() = Path;
    return true;
}

} // namespace umorvek
