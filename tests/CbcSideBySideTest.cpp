// CBC decryption split over threads, against the one-thread decryption.

#include "tests/TestSupport.h"

#include <cstring>

#include "operations/CbcSideBySide.h"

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
