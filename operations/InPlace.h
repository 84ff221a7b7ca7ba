#pragma once
// Rewriting a file in place, chunk by chunk; the cipher stream that the
// encryption and the wipe share is format/EncryptedFile.h's.

#include <algorithm>
#include <cstdint>
#include <string>

#include "crypto/ChunkBuffer.h"
#include "format/EncryptedFile.h"
#include "platform/FileSystem.h"
#include "run/RunState.h"

namespace umorvek {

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
        const int64_t Expected = std::min<int64_t>(static_cast<int64_t>(Buffer.Size()), Size - Done);
        if (static_cast<int64_t>(Got) != Expected)
            throw platform::TIoError(static_cast<int64_t>(Got) < Expected ? platform::ioReadBeyondEnd
                                                                          : platform::ioSharingViolation);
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
