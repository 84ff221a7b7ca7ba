#pragma once
// Encryption and decryption to a stream, for pipes: each listed file is read,
// never written, and its bytes go out as the run in place would leave them
// in the file; or the bytes of a stream go out transformed. Nothing is
// rewritten, so nothing needs a journal, and the format and the key are the
// in-place run's own (format/EncryptedFile.h).

#include <cstddef>
#include <cstdint>
#include <functional>

#include "format/EncryptedFile.h"
#include "run/RunState.h"

namespace umorvek {

struct TStreamPorts {
    // Up to Size bytes into Buffer, fewer than asked only when the stream
    // ends or has nothing more for now; 0 at its end; on a failure, its
    // errno, negated.
    std::function<long(uint8_t* Buffer, std::size_t Size)> Read;
    // All Size bytes, or false; the caller keeps why.
    std::function<bool(const uint8_t* Bytes, std::size_t Size)> Write;
};

// Every file of the list, in the order of the list expansion, transformed
// whole to Ports.Write with State.ActivePassword; one line a file. A file
// that a stopped encryption or decryption may have left half done is
// refused: its bytes are neither the plain text nor the encrypted one.
// False when the run stopped before its end (a failure line, or a write
// that failed).
bool TransformListedFilesToStream(TRunState& State, TDirection Direction, const TStreamPorts& Ports);

// Ports.Read up to its end, transformed to Ports.Write as a file of those
// bytes would be, and one line at the end. False when it stopped before.
bool TransformStream(TRunState& State, TDirection Direction, const TStreamPorts& Ports);

} // namespace umorvek
