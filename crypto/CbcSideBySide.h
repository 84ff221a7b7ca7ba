#pragma once
// CBC decryption of one buffer on several threads. Each cipher block is
// decrypted and then combined with the cipher block before it, so a slice
// of the buffer needs only the one cipher block before it: those blocks are
// kept aside before any slice is overwritten, and the slices run at once.
// (Encryption has no such shortcut: each block needs the one before it
// encrypted.)

#include <cstddef>
#include <functional>

#include "crypto/Twofish.h"

namespace umorvek {

// Work on the blocks [First, First + Blocks) of one grain, on the thread that decrypts it.
using TSliceWork = std::function<void(std::size_t First, std::size_t Blocks)>;

// Decrypts Blocks whole blocks (16 * Blocks bytes) of Buffer in place,
// exactly as TwofishChainDecryptBlocks would: chained from the context's
// chaining value, which is left as the last cipher block. The work is split
// over up to Threads threads, the calling one included, into slices of
// whole grains of Grain blocks (the last one may be short); the caller
// chooses Threads for the size (a thread costs tens of microseconds to
// start). Before and After, when set, run on the thread of each grain just
// before and just after its blocks are decrypted, so that work on a grain's
// cipher text and plain text runs side by side too, while the grain is in
// the cache; they must not throw.
void TwofishChainDecryptInPlaceOnThreads(TTwofishContext& Context, void* Buffer, std::size_t Blocks, unsigned Threads,
                                         std::size_t Grain = 1, const TSliceWork& Before = {},
                                         const TSliceWork& After = {});

} // namespace umorvek
