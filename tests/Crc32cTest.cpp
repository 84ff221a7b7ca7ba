// CRC-32C against published check values, and its two routines (the
// processor's CRC instruction, portable code) against each other.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "crypto/Crc32c.h"

using namespace umorvek;

namespace {

class Crc32cTest : public ::testing::TestWithParam<TCrc32cPath> {
protected:
    void SetUp() override
    {
        Chosen = Crc32cActivePath();
        if (!Crc32cUsePath(GetParam()))
            GTEST_SKIP() << "this processor has no CRC instruction";
    }
    void TearDown() override { Crc32cUsePath(Chosen); }
    TCrc32cPath Chosen = TCrc32cPath::Portable;
};

} // namespace

// RFC 3720, appendix B.4, and the usual "123456789".
TEST_P(Crc32cTest, PublishedValues)
{
    const std::string Zeros(32, '\0'), Ones(32, '\xFF'), Digits = "123456789";
    std::string Rising(32, '\0');
    for (int I = 0; I < 32; ++I)
        Rising[static_cast<std::size_t>(I)] = static_cast<char>(I);
    EXPECT_EQ(Crc32c(0, Zeros.data(), Zeros.size()), 0x8A9136AAu);
    EXPECT_EQ(Crc32c(0, Ones.data(), Ones.size()), 0x62A8AB43u);
    EXPECT_EQ(Crc32c(0, Rising.data(), Rising.size()), 0x46DD794Eu);
    EXPECT_EQ(Crc32c(0, Digits.data(), Digits.size()), 0xE3069283u);
    // In pieces, as it chains.
    EXPECT_EQ(Crc32c(Crc32c(0, Digits.data(), 4), Digits.data() + 4, 5), 0xE3069283u);
}

// Each lane is the CRC of its own slice, on either routine, for every
// length a page's last piece can have.
TEST_P(Crc32cTest, LanesAreTheCrcsOfTheirSlices)
{
    std::mt19937 Random(7);
    std::string Bytes(4096 + 64, '\0');
    for (char& Byte : Bytes)
        Byte = static_cast<char>(Random());
    for (std::size_t Length = 0; Length <= Bytes.size(); Length += Length < 80 ? 1 : 61) {
        SCOPED_TRACE(Length);
        uint32_t Lanes[4];
        Crc32cLanes(Bytes.data() + 1, Length, Lanes);
        const std::size_t Lane = Length / 32 * 8;
        for (std::size_t I = 0; I < 4; ++I)
            EXPECT_EQ(Lanes[I], Crc32c(0, Bytes.data() + 1 + I * Lane, I < 3 ? Lane : Length - 3 * Lane));
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Crc32cTest, ::testing::Values(TCrc32cPath::Portable, TCrc32cPath::CrcInstruction),
                         [](const auto& Info) { return Info.param == TCrc32cPath::Portable ? "Portable" : "CrcInstruction"; });
