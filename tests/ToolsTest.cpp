#include "crypto/Tools.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "crypto/ChunkBuffer.h"
#include "crypto/Hmac.h"
#include "journal/Journal.h"
#include "operations/Hash.h"
#include "operations/InPlace.h"
#include "run/RunState.h"

namespace umorvek {
namespace {

using TBuffer = std::array<uint8_t, 12>;

const TBuffer Left = {0x00, 0x01, 0x02, 0x03, 0x10, 0x20, 0x40, 0x80, 0xFF, 0xAA, 0x55, 0x0F};
const TBuffer Right = {0xFF, 0x01, 0xF0, 0x30, 0x11, 0x22, 0x44, 0x88, 0x0F, 0x55, 0x55, 0xF0};

TBuffer XorOf(const TBuffer& A, const TBuffer& B)
{
    TBuffer Result{};
    for (std::size_t Index = 0; Index < Result.size(); ++Index)
        Result[Index] = uint8_t(A[Index] ^ B[Index]);
    return Result;
}

TEST(XorBytes, SeparateOutputGetsTheXorAndNoMore)
{
    std::array<uint8_t, 14> Output;
    Output.fill(0xEE);
    XorBytes(Left.data(), Right.data(), Output.data() + 1, int32_t(Left.size()));

    const TBuffer Expected = XorOf(Left, Right);
    EXPECT_EQ(std::memcmp(Output.data() + 1, Expected.data(), Expected.size()), 0);
    EXPECT_EQ(Output.front(), 0xEE);
    EXPECT_EQ(Output.back(), 0xEE);
}

TEST(XorBytes, OutputMayBeEitherInput)
{
    const TBuffer Expected = XorOf(Left, Right);

    TBuffer A = Left;
    XorBytes(A.data(), Right.data(), A.data(), int32_t(A.size()));
    EXPECT_EQ(A, Expected);

    TBuffer B = Right;
    XorBytes(Left.data(), B.data(), B.data(), int32_t(B.size()));
    EXPECT_EQ(B, Expected);

    TBuffer Both = Left;
    XorBytes(Both.data(), Both.data(), Both.data(), int32_t(Both.size()));
    EXPECT_EQ(Both, TBuffer{});
}

// With the output one byte ahead of the input, ascending order carries the
// first byte all the way along.
TEST(XorBytes, RunsInAscendingOrder)
{
    std::array<uint8_t, 9> Bytes = {0x5A, 1, 2, 3, 4, 5, 6, 7, 8};
    const std::array<uint8_t, 8> Zeros{};
    XorBytes(Bytes.data(), Zeros.data(), Bytes.data() + 1, int32_t(Zeros.size()));
    for (const uint8_t Value : Bytes)
        EXPECT_EQ(Value, 0x5A);
}

TEST(XorBytes, CountOfZeroOrLessWritesNothing)
{
    for (const int32_t Count : {0, -1, -16, INT32_MIN}) {
        TBuffer Output;
        Output.fill(0xEE);
        XorBytes(Left.data(), Right.data(), Output.data(), Count);
        TBuffer Untouched;
        Untouched.fill(0xEE);
        EXPECT_EQ(Output, Untouched) << "count " << Count;
    }
}

TEST(Rotate, CountIsTakenModulo32)
{
    struct TCase {
        uint32_t Value;
        uint32_t Count;
        uint32_t Left;
        uint32_t Right;
    };
    const TCase Cases[] = {
        {0x12345678, 0, 0x12345678, 0x12345678},
        {0x80000001, 1, 0x00000003, 0xC0000000},
        {0x12345678, 4, 0x23456781, 0x81234567},
        {0x12345678, 31, 0x091A2B3C, 0x2468ACF0},
        {0x12345678, 32, 0x12345678, 0x12345678},
        {0x80000001, 33, 0x00000003, 0xC0000000},
        {0x12345678, 64 + 8, 0x34567812, 0x78123456},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << Case.Value << " by " << std::dec << Case.Count);
        EXPECT_EQ(RotateLeft32(Case.Value, Case.Count), Case.Left);
        EXPECT_EQ(RotateRight32(Case.Value, Case.Count), Case.Right);
    }
    static_assert(RotateLeft32(0x80000000, 33) == 1, "usable in constant expressions");
    static_assert(RotateRight32(1, 33) == 0x80000000, "usable in constant expressions");
}

// Each row: eight bytes, and what they read as in either order, the 32-bit
// words from their first four bytes. Loads and stores work one byte past an
// aligned address, and a store touches its own bytes only.
TEST(ByteOrder, LoadsAndStoresInEitherOrder)
{
    struct TCase {
        std::array<uint8_t, 8> Bytes;
        uint32_t Little32;
        uint32_t Big32;
        uint64_t Little64;
        uint64_t Big64;
    };
    const TCase Cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0},
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 0x04030201, 0x01020304, 0x0807060504030201, 0x0102030405060708},
        {{0x80, 0, 0, 0, 0, 0, 0, 0}, 0x00000080, 0x80000000, 0x0000000000000080, 0x8000000000000000},
        {{0, 0, 0, 0x80, 0, 0, 0, 0x80}, 0x80000000, 0x00000080, 0x8000000080000000, 0x0000008000000080},
        {{0, 0, 0, 0, 0x01, 0, 0, 0}, 0, 0, 0x0000000100000000, 0x0000000001000000},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF},
        {{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}, 0x89ABCDEF, 0xEFCDAB89, 0x0123456789ABCDEF, 0xEFCDAB8967452301},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << Case.Little64);
        std::array<uint8_t, 10> Buffer;
        Buffer.fill(0xEE);
        std::memcpy(Buffer.data() + 1, Case.Bytes.data(), Case.Bytes.size());
        const uint8_t* const In = Buffer.data() + 1;
        EXPECT_EQ(LoadLittleEndian32(In), Case.Little32);
        EXPECT_EQ(LoadBigEndian32(In), Case.Big32);
        EXPECT_EQ(LoadLittleEndian64(In), Case.Little64);
        EXPECT_EQ(LoadBigEndian64(In), Case.Big64);

        const auto Stored = [&](auto Store, auto Value, std::size_t Width) {
            std::array<uint8_t, 10> Out;
            Out.fill(0xEE);
            Store(Value, Out.data() + 1);
            std::array<uint8_t, 10> Expected;
            Expected.fill(0xEE);
            std::memcpy(Expected.data() + 1, Case.Bytes.data(), Width);
            return Out == Expected;
        };
        EXPECT_TRUE(Stored(StoreLittleEndian32, Case.Little32, 4));
        EXPECT_TRUE(Stored(StoreBigEndian32, Case.Big32, 4));
        EXPECT_TRUE(Stored(StoreLittleEndian64, Case.Little64, 8));
        EXPECT_TRUE(Stored(StoreBigEndian64, Case.Big64, 8));
    }
}

TEST(SecureZero, ZeroesExactlyTheGivenBytes)
{
    for (const std::size_t Size : {std::size_t(0), std::size_t(1), std::size_t(10)}) {
        TBuffer Bytes;
        Bytes.fill(0xEE);
        SecureZero(Bytes.data() + 1, Size);
        EXPECT_EQ(Bytes[0], 0xEE);
        for (std::size_t Index = 1; Index <= Size; ++Index)
            EXPECT_EQ(Bytes[Index], 0) << "size " << Size;
        for (std::size_t Index = Size + 1; Index < Bytes.size(); ++Index)
            EXPECT_EQ(Bytes[Index], 0xEE) << "size " << Size;
    }
}

// Any difference within the Size bytes, wherever and however small, and
// none outside them; two equal differences do not cancel out.
TEST(SecureEqual, TellsAnyDifferenceWithinTheGivenBytes)
{
    struct TCase {
        std::vector<std::size_t> Changed; // the bytes of the copy XORed with By
        uint8_t By;
        std::size_t Size;
        bool Equal;
    };
    const TCase Cases[] = {
        {{}, 0, 12, true},
        {{0}, 0x01, 12, false},
        {{5}, 0x80, 12, false},
        {{11}, 0x10, 12, false},
        {{2, 7}, 0x10, 12, false},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0xFF, 12, false},
        {{11}, 0xFF, 11, true},
        {{3}, 0x40, 4, false},
        {{0}, 0x01, 0, true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &Case - Cases);
        TBuffer Copy = Left;
        for (const std::size_t Index : Case.Changed)
            Copy[Index] ^= Case.By;
        EXPECT_EQ(SecureEqual(Left.data(), Copy.data(), Case.Size), Case.Equal);
        EXPECT_EQ(SecureEqual(Copy.data(), Left.data(), Case.Size), Case.Equal);
    }
    EXPECT_TRUE(SecureEqual(nullptr, nullptr, 0));
}

} // namespace
} // namespace umorvek

// Whatever holds the password or key material is never copied, so no copy
// outlives the scrub of the original.
static_assert(!std::is_copy_constructible_v<umorvek::TRunState> && !std::is_copy_assignable_v<umorvek::TRunState>);
static_assert(!std::is_copy_constructible_v<umorvek::THmacSha1Key> && !std::is_copy_assignable_v<umorvek::THmacSha1Key>);
static_assert(!std::is_copy_constructible_v<umorvek::TFileCipher> && !std::is_copy_assignable_v<umorvek::TFileCipher>);
static_assert(!std::is_copy_constructible_v<umorvek::TJournalKey> && !std::is_copy_assignable_v<umorvek::TJournalKey>);
static_assert(!std::is_copy_constructible_v<umorvek::TChunkBuffer> && !std::is_copy_assignable_v<umorvek::TChunkBuffer>);
static_assert(!std::is_copy_constructible_v<umorvek::TSha1Work> && !std::is_copy_assignable_v<umorvek::TSha1Work>);
