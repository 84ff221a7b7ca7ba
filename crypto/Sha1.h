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
// Compresses Block into HashValue, then zero-fills the schedule and Block.
void Sha1Transform(TSha1State& State);

} // namespace umorvek
