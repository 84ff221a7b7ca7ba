#include "crypto/CbcSideBySide.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "memory/LockedMemory.h"

namespace umorvek {

namespace {

// Blocks [First, End) of Bytes decrypted in place, chained from the
// context; a grain at a time when there is work around each grain, so that
// the work finds the grain in the cache.
void DecryptGrains(TTwofishContext& Context, uint8_t* Bytes, std::size_t First, std::size_t End, std::size_t Grain,
                   const TSliceWork& Before, const TSliceWork& After)
{
    const std::size_t Step = Before || After ? Grain : End - First;
    for (std::size_t At = First; At < End; At += Step) {
        const std::size_t Count = std::min(Step, End - At);
        if (Before)
            Before(At, Count);
        TwofishChainDecryptBlocks(Context, Bytes + At * TwofishBlockSize, Bytes + At * TwofishBlockSize, Count);
        if (After)
            After(At, Count);
    }
}

} // namespace

void TwofishChainDecryptInPlaceOnThreads(TTwofishContext& Context, void* Buffer, std::size_t Blocks, unsigned Threads,
                                         std::size_t Grain, const TSliceWork& Before, const TSliceWork& After)
{
    auto* Bytes = static_cast<uint8_t*>(Buffer);
    Grain = std::max<std::size_t>(Grain, 1);
    const std::size_t Grains = (Blocks + Grain - 1) / Grain;
    const std::size_t Slices = std::min<std::size_t>(std::max(Threads, 1u), Grains);
    if (Slices <= 1) {
        DecryptGrains(Context, Bytes, 0, Blocks, Grain, Before, After);
        return;
    }
    // Slice I starts at block Starts[I]; before any slice is overwritten,
    // the cipher block before each one and the last one are kept.
    std::vector<std::size_t> Starts(Slices + 1);
    for (std::size_t Slice = 0; Slice <= Slices; ++Slice)
        Starts[Slice] = std::min(Blocks, Grains * Slice / Slices * Grain);
    std::vector<uint8_t> Kept(Slices * TwofishBlockSize);
    std::memcpy(Kept.data(), Context.ChainValue, TwofishBlockSize);
    for (std::size_t Slice = 1; Slice < Slices; ++Slice)
        std::memcpy(&Kept[Slice * TwofishBlockSize], Bytes + (Starts[Slice] - 1) * TwofishBlockSize, TwofishBlockSize);
    uint8_t Last[TwofishBlockSize];
    std::memcpy(Last, Bytes + (Blocks - 1) * TwofishBlockSize, TwofishBlockSize);

    // Each slice with a copy of the context chained from the cipher block
    // before it. The copies hold the key, so they are locked, and made here,
    // where running out of memory is an error and not the end of a thread;
    // they are zero-filled as they go. Each is a piece of its own, so that no
    // cache line holds one slice's chain value and another's key.
    std::vector<std::unique_ptr<TLocked<TTwofishContext>>> Copies;
    Copies.reserve(Slices);
    for (std::size_t Slice = 0; Slice < Slices; ++Slice)
        Copies.push_back(std::make_unique<TLocked<TTwofishContext>>(Context));
    const auto Work = [&](std::size_t Slice) {
        TTwofishContext& Own = **Copies[Slice];
        std::memcpy(Own.ChainValue, &Kept[Slice * TwofishBlockSize], TwofishBlockSize);
        DecryptGrains(Own, Bytes, Starts[Slice], Starts[Slice + 1], Grain, Before, After);
    };
    std::vector<std::thread> Helpers;
    std::size_t Launched = 1;
    try {
        Helpers.reserve(Slices - 1);
        for (; Launched < Slices; ++Launched)
            Helpers.emplace_back(Work, Launched);
    } catch (...) {
        // No thread to be had: the slices left are done here.
    }
    Work(0);
    for (std::size_t Slice = Launched; Slice < Slices; ++Slice)
        Work(Slice);
    for (std::thread& Helper : Helpers)
        Helper.join();
    std::memcpy(Context.ChainValue, Last, TwofishBlockSize);
}

} // namespace umorvek
