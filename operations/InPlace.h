#pragma once
// Rewriting a file in place, chunk by chunk, and the cipher stream that the
// encryption and the wipe share.

#include <algorithm>
#include <cstdint>
#include <string>

#include "crypto/Twofish.h"
#include "operations/ChunkBuffer.h"
#include "platform/FileSystem.h"

namespace umorvek {

// A keyed context that is zero-filled however its work ends.
struct TFileCipher {
    TTwofishContext Context;
    TFileCipher() = default;
    TFileCipher(const TFileCipher&) = delete;
    TFileCipher& operator=(const TFileCipher&) = delete;
    ~TFileCipher() { TwofishWipeContext(Context); }

    // Keys the context and starts the chain from Z = E(0), the IV of every
    // file. Throws the key-length error before anything is touched.
    void Key(const void* Key, int32_t Length);
};

enum class TDirection { Encrypt, Decrypt };

// Chains the whole blocks of one chunk in place; a tail of r bytes keeps its
// first byte and has bytes 1..r-1 XORed with Z.
void CipherChunk(TTwofishContext& Context, TDirection Direction, uint8_t* Bytes, std::size_t Size);

// The whole file from its start, where it must stand: read a chunk, let Work
// change its bytes, write them back where they came from; stops after a
// short read. Size is the file's length when the work began: a file that
// another program makes shorter or longer meanwhile would be cut short or
// re-extended with zeros by the writes back, so every read must bring what
// that length says, and the length must hold at the end; otherwise the work
// fails, never reports success.
template <class TChunkWork>
void RewriteInPlace(TRunState& State, platform::TFile& File, int64_t Size, TChunkBuffer& Buffer, TChunkWork&& Work)
{
    int64_t Done = 0;
    std::size_t Got;
    do {
        const int64_t At = File.Position();
        Got = File.Read(Buffer.Bytes(), Buffer.Size());
        if (static_cast<int64_t>(Got) != std::min<int64_t>(static_cast<int64_t>(Buffer.Size()), Size - Done))
            throw platform::TIoError(platform::ioSharingViolation);
        Work(Buffer.Bytes(), Got);
        File.Seek(At);
        File.Write(Buffer.Bytes(), Got);
        // The device writes this piece while the next one is computed.
        File.BeginWriteback(At, static_cast<int64_t>(Got));
        Done += static_cast<int64_t>(Got);
        State.AdvanceFileWork(Got);
    } while (Got == Buffer.Size());
    if (File.Size() != Size)
        throw platform::TIoError(platform::ioSharingViolation);
}

} // namespace umorvek
