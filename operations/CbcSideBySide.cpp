#include "operations/CbcSideBySide.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace umorvek {

namespace {

// One slice, decrypted with a copy of the context whose chaining value is
// the cipher block before it; the copy holds the key, so it is wiped.
void DecryptSlice(const TTwofishContext& Context, const uint8_t Before[TwofishBlockSize], uint8_t* Slice, std::size_t Blocks)
{
    TTwofishContext Own = Context;
    std::memcpy(Own.ChainValue, Before, TwofishBlockSize);
    TwofishChainDecryptBlocks(Own, Slice, Slice, Blocks);
    TwofishWipeContext(Own);
}

} // namespace

void TwofishChainDecryptInPlaceOnThreads(TTwofishContext& Context, void* Buffer, std::size_t Blocks, unsigned Threads)
{
    auto* Bytes = static_cast<uint8_t*>(Buffer);
    const std::size_t Slices = std::min<std::size_t>(std::max(Threads, 1u), Blocks);
    if (Slices <= 1) {
        TwofishChainDecryptBlocks(Context, Bytes, Bytes, Blocks);
        return;
    }
    // Slice I starts at block Starts[I]; before any slice is overwritten,
    // the cipher block before each one and the last one are kept.
    std::vector<std::size_t> Starts(Slices + 1);
    for (std::size_t Slice = 0; Slice <= Slices; ++Slice)
        Starts[Slice] = Blocks * Slice / Slices;
    std::vector<uint8_t> Before(Slices * TwofishBlockSize);
    std::memcpy(Before.data(), Context.ChainValue, TwofishBlockSize);
    for (std::size_t Slice = 1; Slice < Slices; ++Slice)
        std::memcpy(&Before[Slice * TwofishBlockSize], Bytes + (Starts[Slice] - 1) * TwofishBlockSize, TwofishBlockSize);
    uint8_t Last[TwofishBlockSize];
    std::memcpy(Last, Bytes + (Blocks - 1) * TwofishBlockSize, TwofishBlockSize);

    const auto Work = [&](std::size_t Slice) {
        DecryptSlice(Context, &Before[Slice * TwofishBlockSize], Bytes + Starts[Slice] * TwofishBlockSize,
                     Starts[Slice + 1] - Starts[Slice]);
    };
    std::vector<std::thread> Helpers;
    std::size_t Launched = 1;
    try {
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
