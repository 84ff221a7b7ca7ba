// CBC decryption split over threads, against the one-thread decryption.

#include "tests/TestSupport.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "crypto/CbcSideBySide.h"

using namespace umorvek;
using namespace umorvek::test;

// Every length against every thread count, more threads than blocks
// included, from a chaining value that is not the IV, and on again from
// where the first call left the chain.
TEST(CbcSideBySideTest, DecryptsAsOneThreadDoes)
{
    const std::string Key = RandomBytes(32, 1);
    const std::string Iv = RandomBytes(16, 2);
    const std::size_t Lengths[] = {1, 2, 3, 7, 8, 9, 31, 100, 4097};
    const unsigned Threads[] = {0, 1, 2, 3, 4, 7, 16};
    for (const std::size_t Blocks : Lengths)
        for (const unsigned Count : Threads) {
            SCOPED_TRACE(std::to_string(Blocks) + " blocks on " + std::to_string(Count) + " threads");
            const std::string Cipher = RandomBytes(Blocks * TwofishBlockSize * 2, static_cast<uint32_t>(Blocks));
            TTwofishContext Serial, Split;
            TwofishKeySetup(Serial, Key.data(), 32, Iv.data());
            TwofishKeySetup(Split, Key.data(), 32, Iv.data());
            std::string Expected = Cipher;
            std::string Got = Cipher;
            for (const std::size_t Half : {std::size_t{0}, Blocks}) {
                TwofishChainDecryptBlocks(Serial, Expected.data() + Half * TwofishBlockSize,
                                          Expected.data() + Half * TwofishBlockSize, Blocks);
                TwofishChainDecryptInPlaceOnThreads(Split, Got.data() + Half * TwofishBlockSize, Blocks, Count);
                EXPECT_EQ(std::memcmp(Serial.ChainValue, Split.ChainValue, TwofishBlockSize), 0);
            }
            EXPECT_TRUE(Got == Expected);
            TwofishWipeContext(Serial);
            TwofishWipeContext(Split);
        }
}

// The work around each slice sees it as cipher text just before and as
// plain text just after its decryption; the slices start at whole grains
// and cover the buffer once.
TEST(CbcSideBySideTest, WorkAroundEachSliceSeesItsOwnBlocksBeforeAndAfter)
{
    const std::string Key = RandomBytes(16, 3);
    const std::string Iv = RandomBytes(16, 4);
    const std::size_t Lengths[] = {1, 255, 256, 257, 1000, 4096};
    const std::size_t Grains[] = {1, 7, 256};
    const unsigned Threads[] = {1, 2, 3, 16};
    for (const std::size_t Blocks : Lengths)
        for (const std::size_t Grain : Grains)
            for (const unsigned Count : Threads) {
                SCOPED_TRACE(std::to_string(Blocks) + " blocks in grains of " + std::to_string(Grain) + " on " +
                             std::to_string(Count) + " threads");
                const std::string Cipher =
                    RandomBytes(Blocks * TwofishBlockSize, static_cast<uint32_t>(Blocks + Grain));
                TTwofishContext Context;
                TwofishKeySetup(Context, Key.data(), 16, Iv.data());
                std::string Plain = Cipher;
                TwofishChainDecryptBlocks(Context, Plain.data(), Plain.data(), Blocks);
                TwofishResetChain(Context);
                std::string Got = Cipher;
                std::mutex Guard;
                using TRanges = std::vector<std::pair<std::size_t, std::size_t>>;
                TRanges Before, After;
                const auto Seen = [&](const std::string& Expected, TRanges& Ranges) {
                    return [&](std::size_t First, std::size_t Count) {
                        const bool Same = Got.compare(First * TwofishBlockSize, Count * TwofishBlockSize, Expected,
                                                      First * TwofishBlockSize, Count * TwofishBlockSize) == 0;
                        std::lock_guard Lock(Guard);
                        EXPECT_TRUE(Same) << "blocks " << First << " + " << Count;
                        Ranges.emplace_back(First, Count);
                    };
                };
                TwofishChainDecryptInPlaceOnThreads(Context, Got.data(), Blocks, Count, Grain, Seen(Cipher, Before),
                                                    Seen(Plain, After));
                EXPECT_TRUE(Got == Plain);
                std::sort(Before.begin(), Before.end());
                std::sort(After.begin(), After.end());
                EXPECT_EQ(Before, After);
                std::size_t Next = 0;
                for (const auto& [First, Length] : Before) {
                    EXPECT_EQ(First, Next);
                    EXPECT_EQ(First % Grain, 0u);
                    EXPECT_LE(Length, Grain);
                    Next = First + Length;
                }
                EXPECT_EQ(Next, Blocks);
                TwofishWipeContext(Context);
            }
}
