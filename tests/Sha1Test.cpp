/*
 * Compares the SHA-1 code with Nettle and with fixed digests, over messages fed whole, in pieces
 * and across block edges. Most digest checks go through DigestInPieces, which starts a fresh
 * state, feeds it and finishes it, while NettleDigest hashes the same bytes for the expected
 * value. Other tests read or set the fields of TSha1State to pin its tail block, its bit count and
 * its zeroing. The active compression routine is shared between tests, so those that switch it put
 * the earlier choice back. The random generators start from fixed seeds.
 */
#include "crypto/Sha1.h"

#include <gtest/gtest.h>
#include <nettle/sha1.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/TestSupport.h"

namespace umorvek {

using umorvek::test::Hex;
using umorvek::test::RandomBytes;

namespace {

using TBytes = std::vector<uint8_t>;

// Takes the state by reference so a caller can inspect what Sha1Finish leaves in it. The state is
// spent afterwards and needs Sha1Start before it is fed again.
std::string Finish(TSha1State& State)
{
    TSha1Digest Digest{};
    Sha1Finish(State, Digest);
    return Hex(Digest);
}

// The pieces are taken in order from the front and must not add up to more than the message. A
// smaller sum is allowed and hashes only that prefix.
std::string DigestInPieces(const TBytes& Message, const std::vector<std::size_t>& Pieces)
{
    TSha1State State;
    Sha1Start(State);
    std::size_t Offset = 0;
    for (const std::size_t Piece : Pieces) {
        // The length is narrowed to 32 bits, so a single piece must stay below 2^32 bytes. For an
        // empty message data() may be null, with a length of zero.
        Sha1Feed(State, Message.data() + Offset, uint32_t(Piece));
        Offset += Piece;
    }
    return Finish(State);
}

std::string DigestAtOnce(const TBytes& Message)
{
    return DigestInPieces(Message, {Message.size()});
}

std::string NettleDigest(const TBytes& Message)
{
    sha1_ctx Context;
    sha1_init(&Context);
    // Nettle takes the length before the pointer, the reverse of Sha1Feed.
    sha1_update(&Context, Message.size(), Message.data());
    uint8_t Digest[SHA1_DIGEST_SIZE];
    sha1_digest(&Context, sizeof Digest, Digest);
    return Hex(Digest, sizeof Digest);
}

// A size of zero counts as all zero.
bool AllZero(const void* Data, std::size_t Size)
{
    const auto* Bytes = static_cast<const uint8_t*>(Data);
    for (std::size_t Index = 0; Index < Size; ++Index)
        if (Bytes[Index] != 0)
            return false;
    return true;
}

// Every compression routine this processor can run, each made the active one
// for the scope of a test; the one chosen at start comes back after it.
class TSha1Paths : public ::testing::TestWithParam<TSha1Path> {
protected:
    void SetUp() override
    {
        // A skip here keeps the test body from running, but TearDown still runs and restores the
        // path.
        if (!Sha1UsePath(GetParam()))
            GTEST_SKIP() << "this processor has no SHA instructions";
    }
    void TearDown() override { Sha1UsePath(Chosen); }

private:
    // Set while the fixture is constructed, before SetUp switches the path, so it holds the
    // routine that was active before the test.
    const TSha1Path Chosen = Sha1ActivePath();
};

INSTANTIATE_TEST_SUITE_P(Sha1, TSha1Paths, ::testing::Values(TSha1Path::Portable, TSha1Path::ShaInstructions),
                         [](const ::testing::TestParamInfo<TSha1Path>& Info) {
                             // Anything but Portable is named ShaInstructions, so a third path
                             // would need its own name here: test names within a suite must be
                             // unique.
                             return Info.param == TSha1Path::Portable ? "Portable" : "ShaInstructions";
                         });

TEST(Sha1Path, PortableIsAlwaysThereAndSwitchingSticks)
{
    const TSha1Path Chosen = Sha1ActivePath();
    EXPECT_TRUE(Sha1UsePath(TSha1Path::Portable));
    EXPECT_EQ(Sha1ActivePath(), TSha1Path::Portable);
    // A false result means this path cannot run here, and the test still passes with only the
    // portable one checked.
    if (Sha1UsePath(TSha1Path::ShaInstructions)) {
        EXPECT_EQ(Sha1ActivePath(), TSha1Path::ShaInstructions);
    }
    EXPECT_TRUE(Sha1UsePath(Chosen));
}

// 1 to 17 whole blocks in one call, after a head of 0, 1, 63 or 64 bytes and
// before a tail that does or does not fill a block, in the 8192-byte chunks
// the hash reads and on their ends.
TEST_P(TSha1Paths, ManyBlocksAtOnceMatchNettle)
{
    std::mt19937 Random(12);
    for (std::size_t Blocks = 1; Blocks <= 17; ++Blocks) {
        for (const std::size_t Head : {0, 1, 63, 64}) {
            for (const std::size_t Tail : {0, 5, 64}) {
                SCOPED_TRACE(std::to_string(Head) + " + " + std::to_string(Blocks) + " blocks + " +
                             std::to_string(Tail));
                const TBytes Message = RandomBytes(Random, Head + 64 * Blocks + Tail);
                // The head decides how the middle piece meets the block edge. With a head of 63
                // and 2 blocks, its first byte completes a block and the other 127 make one whole
                // block and a 63-byte tail.
                EXPECT_EQ(DigestInPieces(Message, {Head, 64 * Blocks, Tail}), NettleDigest(Message));
            }
        }
    }
    for (const std::size_t Length : {8192 - 64, 8192 - 1, 8192, 8192 + 1, 2 * 8192, 2 * 8192 + 64 * 17}) {
        const TBytes Message = RandomBytes(Random, Length);
        // 8191 bytes give no full chunk and one piece of 8191; 8192 give one chunk and an empty
        // last piece; 17472 give two chunks and 1088 bytes, which is 17 blocks.
        std::vector<std::size_t> Chunks(Length / 8192, 8192);
        Chunks.push_back(Length % 8192);
        EXPECT_EQ(DigestInPieces(Message, Chunks), NettleDigest(Message)) << Length << " bytes";
    }
}

TEST_P(TSha1Paths, PaddingBoundariesAndPiecesMatchNettle)
{
    std::mt19937 Random(13);
    for (const std::size_t Length : {0, 3, 55, 56, 64, 119, 120, 1000, 100003}) {
        const TBytes Message = RandomBytes(Random, Length);
        const std::string Expected = NettleDigest(Message);
        EXPECT_EQ(DigestAtOnce(Message), Expected) << Length << " bytes";
        // Pieces of 7 leave out the remainder, so both sides hash the same prefix: for 1000 bytes,
        // 142 pieces cover 994. Lengths 0 and 3 compare no feed at all with one empty feed.
        EXPECT_EQ(DigestInPieces(Message, std::vector<std::size_t>(Length / 7, 7)),
                  DigestInPieces(Message, {Length - Length % 7}))
            << Length << " bytes";
    }
}

TEST(Sha1KnownAnswer, StandardMessages)
{
    // Digest is in upper case and is compared as text, so the table depends on Hex writing upper
    // case.
    struct TCase {
        std::string_view Piece;
        int Repeat;
        const char* Digest;
    };
    const TCase Cases[] = {
        {"", 1, "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"abc", 1, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1, "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         10000, "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
    };
    for (const TCase& Case : Cases) {
        TSha1State State;
        Sha1Start(State);
        // Feeding 100 bytes at a time shifts the start within the block: the tail is 36 bytes
        // after the first call, 8 after the second, 44 after the third.
        for (int Index = 0; Index < Case.Repeat; ++Index)
            Sha1Feed(State, Case.Piece.data(), uint32_t(Case.Piece.size()));
        EXPECT_EQ(Finish(State), Case.Digest) << Case.Piece.size() * std::size_t(Case.Repeat) << " bytes";
    }
}

// Around the lengths where the marker and the length stop fitting in the last
// block.
TEST(Sha1AgainstNettle, PaddingBoundaries)
{
    std::mt19937 Random(1);
    // The marker takes 1 byte and the length 8, so 55 bytes fill a block exactly and 56 need a
    // second one. 119 and 120 repeat this one block later.
    for (const std::size_t Length : {0, 1, 54, 55, 56, 57, 63, 64, 65, 118, 119, 120, 127, 128, 129}) {
        const TBytes Message = RandomBytes(Random, Length);
        EXPECT_EQ(DigestAtOnce(Message), NettleDigest(Message)) << Length << " bytes";
    }
}

TEST(Sha1AgainstNettle, PieceSizesDoNotMatter)
{
    std::mt19937 Random(2);
    for (const std::size_t Length : {1, 63, 64, 65, 200, 1000, 3 * 8192 + 17, 100003}) {
        SCOPED_TRACE(std::to_string(Length) + " bytes");
        const TBytes Message = RandomBytes(Random, Length);
        const std::string Expected = NettleDigest(Message);

        EXPECT_EQ(DigestAtOnce(Message), Expected);
        EXPECT_EQ(DigestInPieces(Message, std::vector<std::size_t>(Length, 1)), Expected);

        std::vector<std::size_t> Chunks(Length / 8192, 8192);
        Chunks.push_back(Length % 8192);
        EXPECT_EQ(DigestInPieces(Message, Chunks), Expected);

        // Random cuts, empty pieces and pieces longer than a block included.
        for (int Trial = 0; Trial < 5; ++Trial) {
            std::uniform_int_distribution<std::size_t> Cut(0, 200);
            std::vector<std::size_t> Cuts;
            for (std::size_t Left = Length; Left > 0;) {
                // The clamp makes the cuts add up to exactly Length. A cut of 0 leaves Left as it
                // was and adds an empty piece.
                const std::size_t Piece = std::min(Cut(Random), Left);
                Cuts.push_back(Piece);
                Left -= Piece;
            }
            EXPECT_EQ(DigestInPieces(Message, Cuts), Expected);
        }
    }
}

TEST(Sha1Feed, EmptyPieceChangesNothing)
{
    const uint8_t Data[100] = {1, 2, 3};
    // These leave a fresh state, a part-filled block, an exact block edge, and a block with 36
    // bytes after it.
    for (const uint32_t Before : {0u, 17u, 64u, 100u}) {
        TSha1State State;
        Sha1Start(State);
        Sha1Feed(State, Data, Before);
        TSha1State Snapshot;
        // The snapshot is a byte copy, so the comparison covers the whole object, not just chosen
        // fields.
        std::memcpy(&Snapshot, &State, sizeof State);
        Sha1Feed(State, Data, 0);
        EXPECT_EQ(std::memcmp(&State, &Snapshot, sizeof State), 0) << Before << " bytes before";
    }
}

// Between calls Block holds the unprocessed tail, zero after it, and the
// count holds every bit fed, whether the data came in one piece or many.
TEST(Sha1Feed, BlockHoldsTheTailAndZerosAfterIt)
{
    std::mt19937 Random(4);
    for (const std::size_t Length : {0, 1, 63, 64, 65, 127, 128, 130, 1000}) {
        const TBytes Message = RandomBytes(Random, Length);
        for (const std::size_t Piece : {std::size_t(1), std::size_t(7), std::size_t(64), Length}) {
            SCOPED_TRACE(std::to_string(Length) + " bytes in pieces of " + std::to_string(Piece));
            TSha1State State;
            Sha1Start(State);
            // With Length 0 the last piece size is 0 too, but the loop ends before its first step.
            for (std::size_t Offset = 0; Offset < Length; Offset += Piece)
                Sha1Feed(State, Message.data() + Offset, uint32_t(std::min(Piece, Length - Offset)));

            // For 130 bytes this is 2, so Block must hold the last 2 bytes of the message and 62
            // zeros.
            const std::size_t Fill = Length % 64;
            ASSERT_EQ(State.BlockFill, int32_t(Fill));
            EXPECT_TRUE(std::equal(State.Block, State.Block + Fill, Message.end() - std::ptrdiff_t(Fill)));
            EXPECT_TRUE(AllZero(State.Block + Fill, 64 - Fill));
            EXPECT_EQ(State.BitCountHigh, 0u);
            EXPECT_EQ(State.BitCountLow, uint32_t(Length * 8));
        }
    }
}

TEST(Sha1Feed, BitCountCarriesIntoTheHighWord)
{
    struct TCase {
        uint32_t High;
        uint32_t Low;
        uint32_t Length;
        uint32_t ExpectedHigh;
        uint32_t ExpectedLow;
    };
    // Lengths are in bytes and counts in bits. 40 bytes are 0x140 bits, and 0xFFFFFF00 + 0x140
    // wraps to 0x40 with a carry, taking the high word from 7 to 8. In the last case both words
    // wrap to zero.
    const TCase Cases[] = {
        {0, 0xFFFFFF00, 31, 0, 0xFFFFFFF8},
        {0, 0xFFFFFFF8, 1, 1, 0},
        {0, 0xFFFFFFF8, 2, 1, 8},
        {7, 0xFFFFFF00, 40, 8, 0x40},
        {0xFFFFFFFF, 0xFFFFFFF8, 1, 0, 0},
    };
    const uint8_t Data[64] = {};
    for (const TCase& Case : Cases) {
        TSha1State State;
        Sha1Start(State);
        // Setting the count by hand reaches the carry without feeding 512 MB. It no longer matches
        // the data fed, so no digest is taken.
        State.BitCountHigh = Case.High;
        State.BitCountLow = Case.Low;
        Sha1Feed(State, Data, Case.Length);
        EXPECT_EQ(State.BitCountHigh, Case.ExpectedHigh) << std::hex << Case.High << ":" << Case.Low;
        EXPECT_EQ(State.BitCountLow, Case.ExpectedLow) << std::hex << Case.High << ":" << Case.Low;
    }
}

TEST(Sha1Transform, CompressesTheBlockThenZeroesIt)
{
    TSha1State State;
    Sha1Start(State);
    // "abc" padded by hand: one block.
    State.Block[0] = 'a';
    State.Block[1] = 'b';
    State.Block[2] = 'c';
    State.Block[3] = 0x80;
    // The message length in bits, 3 * 8, sits in the last byte because SHA-1 stores it big-endian.
    // The bytes in between must already be zero from Sha1Start.
    State.Block[63] = 24;

    Sha1Transform(State);

    const uint32_t Expected[5] = {0xA9993E36, 0x4706816A, 0xBA3E2571, 0x7850C26C, 0x9CD0D89D};
    for (int Index = 0; Index < 5; ++Index)
        EXPECT_EQ(State.HashValue[Index], Expected[Index]) << "H" << Index;
    EXPECT_TRUE(AllZero(State.Block, sizeof State.Block));
}

TEST(Sha1Finish, LeavesTheWholeStateZero)
{
    std::mt19937 Random(6);
    for (const std::size_t Length : {0, 3, 55, 56, 63, 64, 100}) {
        const TBytes Message = RandomBytes(Random, Length);
        TSha1State State;
        // Filling the state with a nonzero pattern first means that zeros found at the end were
        // written by the hash calls, not left from before. It also shows that Sha1Start does not
        // rely on earlier contents.
        std::memset(&State, 0x77, sizeof State);
        Sha1Start(State);
        Sha1Feed(State, Message.data(), uint32_t(Length));
        EXPECT_EQ(Finish(State), NettleDigest(Message));
        EXPECT_TRUE(AllZero(&State, sizeof State)) << Length << " bytes";
    }
}

// 2^29 bytes is 2^32 bits: the count's low word wraps into the high word.
// One reusable megabyte, varied per piece, stands in for the whole message.
TEST(Sha1LongMessage, CountReachesTheHighWord)
{
    constexpr std::size_t PieceSize = std::size_t(1) << 20;
    constexpr int Pieces = 1 << 9;
    std::mt19937 Random(8);
    TBytes Piece = RandomBytes(Random, PieceSize);

    TSha1State State;
    Sha1Start(State);
    sha1_ctx Oracle;
    sha1_init(&Oracle);
    for (int Index = 0; Index < Pieces; ++Index) {
        // Writes the index over the first bytes of the buffer, so the pieces differ and a lost or
        // reordered one would change the digest.
        std::memcpy(Piece.data(), &Index, sizeof Index);
        Sha1Feed(State, Piece.data(), uint32_t(Piece.size()));
        sha1_update(&Oracle, Piece.size(), Piece.data());
        // After 256 pieces 2^28 bytes are in, which is 2^31 bits: the top bit of the low word is
        // set and nothing has carried yet.
        if (Index == Pieces / 2 - 1) {
            EXPECT_EQ(State.BitCountHigh, 0u);
            EXPECT_EQ(State.BitCountLow, 0x80000000u);
        }
    }
    EXPECT_EQ(State.BitCountHigh, 1u);
    EXPECT_EQ(State.BitCountLow, 0u);

    uint8_t Expected[SHA1_DIGEST_SIZE];
    sha1_digest(&Oracle, sizeof Expected, Expected);
    // Matching Nettle here shows that the high word also reaches the length in the padding, which
    // the count checks alone would not.
    EXPECT_EQ(Finish(State), Hex(Expected, sizeof Expected));
}

} // namespace
} // namespace umorvek
