#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "crypto/Tools.h"

namespace umorvek {

// How much the hash and the wipe read or write at once: few system calls
// per file, and a piece small enough to stay in the processor's cache
// between the call that fills it and the work that reads it.
inline constexpr std::size_t StreamChunkSize = std::size_t{256} << 10;

// The file buffer of a per-file call. It holds the user's data, so it is
// zero-filled however the call ends.
class TChunkBuffer {
public:
    explicit TChunkBuffer(std::size_t Size) : Size_(Size), Bytes_(new uint8_t[Size]) {}
    TChunkBuffer(const TChunkBuffer&) = delete;
    TChunkBuffer& operator=(const TChunkBuffer&) = delete;
    ~TChunkBuffer() { SecureZero(Bytes_.get(), Size_); }
    uint8_t* Bytes() const { return Bytes_.get(); }
    std::size_t Size() const { return Size_; }

private:
    std::size_t Size_;
    std::unique_ptr<uint8_t[]> Bytes_;
};

} // namespace umorvek
