#pragma once
// CBC decryption of one buffer on several threads. Each cipher block is
// decrypted and then combined with the cipher block before it, so a slice
// of the buffer needs only the one cipher block before it: those blocks are
// kept aside before any slice is overwritten, and the slices run at once.
// (Encryption has no such shortcut: each block needs the one before it
// encrypted.)

#include <cstddef>

#include "crypto/Twofish.h"

namespace umorvek {

// Decrypts Blocks whole blocks (16 * Blocks bytes) of Buffer in place,
// exactly as TwofishChainDecryptBlocks would: chained from the context's
// chaining value, which is left as the last cipher block. The work is split
// over up to Threads threads, the calling one included; the caller chooses
// Threads for the size (a thread costs tens of microseconds to start).
void TwofishChainDecryptInPlaceOnThreads(TTwofishContext& Context, void* Buffer, std::size_t Blocks, unsigned Threads);

} // namespace umorvek
