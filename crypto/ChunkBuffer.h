#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/LockedMemory.h"

namespace umorvek {

// How much the hash and the wipe read or write at once: few system calls
// per file, and a piece small enough to stay in the processor's cache
// between the call that fills it and the work that reads it.
inline constexpr std::size_t StreamChunkSize = std::size_t{256} << 10;

// The file buffer of a per-file call. It holds the user's data, so it lives
// in locked memory and is zero-filled however the call ends.
class TChunkBuffer {
public:
    explicit TChunkBuffer(std::size_t Size) : Size_(Size), Bytes_(static_cast<uint8_t*>(AllocateSecret(Size))) {}
    TChunkBuffer(const TChunkBuffer&) = delete;
    TChunkBuffer& operator=(const TChunkBuffer&) = delete;
    ~TChunkBuffer() { FreeSecret(Bytes_, Size_); }
    uint8_t* Bytes() const { return Bytes_; }
    std::size_t Size() const { return Size_; }

private:
    const std::size_t Size_;
    uint8_t* const Bytes_;
};

} // namespace umorvek
