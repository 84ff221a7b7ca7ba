#pragma once
// SHA-1 (FIPS 180-1), fed incrementally. The state wipes itself as it goes.

#include <array>
#include <cstdint>

namespace umorvek {

struct TSha1State {
    uint32_t HashValue[5];
    uint32_t BitCountHigh;
    uint32_t BitCountLow;
    uint8_t Block[64];
    int32_t BlockFill;
};

// H0..H4, each most significant byte first.
using TSha1Digest = std::array<uint8_t, 20>;

void Sha1Start(TSha1State& State);
void Sha1Feed(TSha1State& State, const void* Data, uint32_t Length);
// Writes the digest and leaves the whole state zero.
void Sha1Finish(TSha1State& State, TSha1Digest& Digest);
// Compresses Block into HashValue, then zero-fills Block.
void Sha1Transform(TSha1State& State);

// The compression routine: the processor's SHA instructions where it has them,
// portable code everywhere. Chosen from the processor once, for every state;
// tests switch it to prove both against the same oracle.
enum class TSha1Path { Portable, ShaInstructions };
TSha1Path Sha1ActivePath();
// Returns false, and changes nothing, when this processor cannot run Path.
bool Sha1UsePath(TSha1Path Path);

} // namespace umorvek
