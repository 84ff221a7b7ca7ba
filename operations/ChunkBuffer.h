#pragma once

#include <cstdint>

#include "crypto/Tools.h"
#include "operations/RunState.h"

namespace umorvek {

// The one file buffer of a per-file call. It held the user's data, so it is
// zero-filled however the call ends.
struct TChunkBuffer {
    alignas(16) uint8_t Bytes[ChunkSize];
    TChunkBuffer() = default;
    TChunkBuffer(const TChunkBuffer&) = delete;
    TChunkBuffer& operator=(const TChunkBuffer&) = delete;
    ~TChunkBuffer() { SecureZero(Bytes, sizeof Bytes); }
};

} // namespace umorvek
