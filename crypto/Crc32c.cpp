/*
 * Computes CRC-32C either as one running checksum or as four separate ones over consecutive lanes
 * of a buffer. Both public entry points invert the register on the way in and out, and the helpers
 * between them work on the raw register. A path held in one function-local static selects table
 * lookup or the SSE 4.2 instruction for both. Switching that path changes speed, not results.
 */
#include "crypto/Crc32c.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define UMORVEK_CRC32C_INSTRUCTION 1
#endif

namespace umorvek {

namespace {

constexpr uint32_t Polynomial = 0x82F63B78;

// Entry N is the register after byte N has been shifted out low bit first. For 0x80, seven shifts
// bring the set bit down to 1 and the eighth leaves Polynomial itself, so Table[0x80] is
// 0x82F63B78.
constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> Table{};
    for (uint32_t Byte = 0; Byte < 256; ++Byte) {
        uint32_t Crc = Byte;
        for (int Bit = 0; Bit < 8; ++Bit)
            Crc = (Crc >> 1) ^ ((Crc & 1) != 0 ? Polynomial : 0);
        Table[Byte] = Crc;
    }
    return Table;
}

constexpr std::array<uint32_t, 256> Table = MakeTable();

// Without the final inversions, so that lanes and pieces chain.
uint32_t UpdatePortable(uint32_t Crc, const uint8_t* Data, std::size_t Length)
{
    for (std::size_t I = 0; I < Length; ++I)
        Crc = Table[(Crc ^ Data[I]) & 0xFF] ^ (Crc >> 8);
    return Crc;
}

void LanesPortable(const uint8_t* Data, std::size_t Lane, std::size_t Last, uint32_t (&Crc)[4])
{
    for (int I = 0; I < 3; ++I)
        Crc[I] = UpdatePortable(Crc[I], Data + I * Lane, Lane);
    Crc[3] = UpdatePortable(Crc[3], Data + 3 * Lane, Last);
}

#ifdef UMORVEK_CRC32C_INSTRUCTION

#define UMORVEK_CRC_TARGET __attribute__((target("sse4.2")))

UMORVEK_CRC_TARGET uint32_t UpdateInstruction(uint32_t Crc, const uint8_t* Data, std::size_t Length)
{
    uint64_t Wide = Crc;
    for (; Length >= 8; Data += 8, Length -= 8) {
        uint64_t Word;
        // Data may have any alignment, so the word is copied rather than read through a cast
        // pointer.
        std::memcpy(&Word, Data, 8);
        Wide = _mm_crc32_u64(Wide, Word);
    }
    Crc = static_cast<uint32_t>(Wide);
    for (; Length > 0; ++Data, --Length)
        Crc = _mm_crc32_u8(Crc, *Data);
    return Crc;
}

// The four chains interleaved: each instruction waits three cycles for its
// own chain's result, and the other chains fill those cycles.
UMORVEK_CRC_TARGET void LanesInstruction(const uint8_t* Data, std::size_t Lane, std::size_t Last, uint32_t (&Crc)[4])
{
    uint64_t A = Crc[0], B = Crc[1], C = Crc[2], D = Crc[3];
    for (std::size_t At = 0; At < Lane; At += 8) {
        uint64_t Words[4];
        for (int I = 0; I < 4; ++I)
            std::memcpy(&Words[I], Data + I * Lane + At, 8);
        A = _mm_crc32_u64(A, Words[0]);
        B = _mm_crc32_u64(B, Words[1]);
        C = _mm_crc32_u64(C, Words[2]);
        D = _mm_crc32_u64(D, Words[3]);
    }
    Crc[0] = static_cast<uint32_t>(A);
    Crc[1] = static_cast<uint32_t>(B);
    Crc[2] = static_cast<uint32_t>(C);
    // Lane never exceeds Last, so the subtraction cannot wrap; the 0 to 31 bytes past the fourth
    // full lane continue its chain alone.
    Crc[3] = UpdateInstruction(static_cast<uint32_t>(D), Data + 3 * Lane + Lane, Last - Lane);
}

#undef UMORVEK_CRC_TARGET

bool ProcessorHas(TCrc32cPath Path)
{
    unsigned A = 0, B = 0, C = 0, D = 0;
    return Path == TCrc32cPath::Portable || (__get_cpuid(1, &A, &B, &C, &D) && (C & bit_SSE4_2) != 0);
}

#else

bool ProcessorHas(TCrc32cPath Path) { return Path == TCrc32cPath::Portable; }

#endif

// The one place that chooses: the best path this processor has, once.
TCrc32cPath& ActivePath()
{
    static TCrc32cPath Path =
        ProcessorHas(TCrc32cPath::CrcInstruction) ? TCrc32cPath::CrcInstruction : TCrc32cPath::Portable;
    return Path;
}

uint32_t Update(uint32_t Crc, const uint8_t* Data, std::size_t Length)
{
#ifdef UMORVEK_CRC32C_INSTRUCTION
    if (ActivePath() == TCrc32cPath::CrcInstruction)
        return UpdateInstruction(Crc, Data, Length);
#endif
    return UpdatePortable(Crc, Data, Length);
}

} // namespace

uint32_t Crc32c(uint32_t Crc, const void* Data, std::size_t Length)
{
    // Inverting the incoming value undoes the final inversion of the previous call, so pieces
    // chain; a starting 0 becomes the all-ones register.
    return ~Update(~Crc, static_cast<const uint8_t*>(Data), Length);
}

void Crc32cLanes(const void* Data, std::size_t Length, uint32_t (&Out)[4])
{
    // Rounded down to whole words per lane: 100 bytes give lanes of 24 and a last one of 28. Below
    // 32 bytes Lane is 0, so the first three results are 0 and the fourth covers everything.
    const std::size_t Lane = Length / 32 * 8;
    const std::size_t Last = Length - 3 * Lane;
    uint32_t Crc[4] = {~0u, ~0u, ~0u, ~0u};
#ifdef UMORVEK_CRC32C_INSTRUCTION
    if (ActivePath() == TCrc32cPath::CrcInstruction)
        LanesInstruction(static_cast<const uint8_t*>(Data), Lane, Last, Crc);
    else
#endif
        LanesPortable(static_cast<const uint8_t*>(Data), Lane, Last, Crc);
    for (int I = 0; I < 4; ++I)
        Out[I] = ~Crc[I];
}

TCrc32cPath Crc32cActivePath() { return ActivePath(); }

bool Crc32cUsePath(TCrc32cPath Path)
{
    // Checked before the store, since running the CRC instruction on a processor without it would
    // fault.
    if (!ProcessorHas(Path))
        return false;
    ActivePath() = Path;
    return true;
}

} // namespace umorvek
