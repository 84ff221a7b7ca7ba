/*
 * Checks the Twofish code against known answers and against nettle as an independent
 * implementation, from single blocks through key setup to CBC chaining, wiping and the lookup
 * tables. Small helpers turn the pointer interface into one of block values, so tests can compare
 * whole blocks. Single-block calls take a constant context, while the chain calls move its
 * ChainValue on, so a test that needs the start of a chain again keys a new context or resets it.
 * Random data comes from fixed seeds, which makes a failure repeatable.
 */
#include "crypto/Twofish.h"

#include <gtest/gtest.h>
#include <nettle/twofish.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/TestSupport.h"

namespace umorvek {

using umorvek::test::FromHex;
using umorvek::test::RandomBytes;

namespace {

using TBlock = std::array<uint8_t, TwofishBlockSize>;
using TBytes = std::vector<uint8_t>;

TBlock BlockFromHex(std::string_view Hex)
{
    // The text must decode to at least 16 bytes: the copy below takes exactly one block and does
    // not check the length.
    const TBytes Bytes = FromHex(Hex);
    TBlock Block{};
    std::memcpy(Block.data(), Bytes.data(), Block.size());
    return Block;
}

TBlock RandomBlock(std::mt19937& Random)
{
    // Each call moves the caller's generator on, so adding or reordering calls in a test changes
    // all the data drawn after it.
    const TBytes Bytes = RandomBytes(Random, TwofishBlockSize);
    TBlock Block{};
    std::memcpy(Block.data(), Bytes.data(), Block.size());
    return Block;
}

// Key setup throws on an empty key or one over 32 bytes, so this does too. Without an Iv the chain
// starts from zeros.
TTwofishContext Keyed(const TBytes& Key, const void* Iv = nullptr)
{
    TTwofishContext Context{};
    TwofishKeySetup(Context, Key.data(), int32_t(Key.size()), Iv);
    return Context;
}

// The context is constant, so encrypting here leaves the chain value alone and tests can mix these
// calls with chaining.
TBlock Encrypt(const TTwofishContext& Context, const TBlock& Plain)
{
    TBlock Cipher{};
    TwofishEncryptBlock(Context, Plain.data(), Cipher.data());
    return Cipher;
}

TBlock Decrypt(const TTwofishContext& Context, const TBlock& Cipher)
{
    TBlock Plain{};
    TwofishDecryptBlock(Context, Cipher.data(), Plain.data());
    return Plain;
}

// nettle keyed with the key as we define it: zero-padded to its class.
struct TNettleTwofish {
    twofish_ctx Context{};

    explicit TNettleTwofish(const TBytes& Key)
    {
        TBytes Padded = Key;
        // A 5-byte key grows to 16 bytes, a 17-byte key to 24 and a 25-byte key to 32. The padding
        // is done here so that the rule is part of the expected result and not left to nettle.
        Padded.resize(Key.size() <= 16 ? 16 : Key.size() <= 24 ? 24 : 32, 0);
        twofish_set_key(&Context, Padded.size(), Padded.data());
    }

    TBlock Encrypt(const TBlock& Plain) const
    {
        TBlock Cipher{};
        // nettle takes a length in bytes, which must be a multiple of the block size; one block is
        // passed, with no chaining.
        twofish_encrypt(&Context, Cipher.size(), Cipher.data(), Plain.data());
        return Cipher;
    }

    TBlock Decrypt(const TBlock& Cipher) const
    {
        TBlock Plain{};
        twofish_decrypt(&Context, Plain.size(), Plain.data(), Cipher.data());
        return Plain;
    }
};

TBlock Xor(const TBlock& A, const TBlock& B)
{
    TBlock Result{};
    for (std::size_t Index = 0; Index < Result.size(); ++Index)
        Result[Index] = A[Index] ^ B[Index];
    return Result;
}

// Returns a copy, so a value taken before a chain call stays as it was when the call replaces the
// one in the context.
TBlock ChainValueOf(const TTwofishContext& Context)
{
    TBlock Value{};
    std::memcpy(Value.data(), Context.ChainValue, Value.size());
    return Value;
}

TBlock IvOf(const TTwofishContext& Context)
{
    TBlock Value{};
    std::memcpy(Value.data(), Context.IV, Value.size());
    return Value;
}

const TBlock ZeroBlock{};

TEST(TwofishKnownAnswer, SingleBlocks)
{
    struct TCase {
        const char* Key;
        const char* Plain;
        const char* Cipher;
    };
    // The cases cover keys of 16, 24 and 32 bytes, and each is checked in both directions, so a
    // matching pair of mistakes in encryption and decryption cannot pass.
    const TCase Cases[] = {
        {"00000000000000000000000000000000", "00000000000000000000000000000000",
         "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
        {"000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
         "EFA71F788965BD4453F860178FC19101"},
        {"0000000000000000000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
         "57FF739D4DC92C1BD7FC01700CC8216F"},
        {"0123456789ABCDEFFEDCBA98765432100011223344556677", "00000000000000000000000000000000",
         "CFD1D2E5A9BE9CDF501F13B892BD2248"},
        {"0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF", "00000000000000000000000000000000",
         "37527BE0052334B89F0CFCCAE87CFA20"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Key);
        const TTwofishContext Context = Keyed(FromHex(Case.Key));
        EXPECT_EQ(Encrypt(Context, BlockFromHex(Case.Plain)), BlockFromHex(Case.Cipher));
        EXPECT_EQ(Decrypt(Context, BlockFromHex(Case.Cipher)), BlockFromHex(Case.Plain));
    }
}

// The iterated tables: each step's plaintext is the previous ciphertext, and
// the key is the previous plaintext followed by the leading bytes of the
// previous key.
TEST(TwofishKnownAnswer, IteratedTables)
{
    struct TCheckpoint {
        int Step;
        const char* Cipher;
    };
    struct TTable {
        std::size_t KeySize;
        std::vector<TCheckpoint> Checkpoints;
    };
    // Checkpoints must stand in ascending order of Step, as the loop looks only at the next one.
    // Step 49 depends on all the steps before it, so an error anywhere along the way shows there.
    const TTable Tables[] = {
        {16,
         {{1, "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
          {2, "D491DB16E7B1C39E86CB086B789F5419"},
          {3, "019F9809DE1711858FAAC3A3BA20FBC3"},
          {49, "5D9D4EEFFA9151575524F115815A12E0"}}},
        {24,
         {{1, "EFA71F788965BD4453F860178FC19101"},
          {2, "88B2B2706B105E36B446BB6D731A1E88"},
          {3, "39DA69D6BA4997D585B6DC073CA341B2"},
          {49, "E75449212BEEF9F4A390BD860A640941"}}},
        {32,
         {{1, "57FF739D4DC92C1BD7FC01700CC8216F"},
          {2, "D43BB7556EA32E46F2A282B7D45B4E0D"},
          {3, "90AFE91BB288544F2C32DC239B2635E6"},
          {49, "37FE26FF1CF66175F5DDF4C33B97A205"}}},
    };
    for (const TTable& Table : Tables) {
        SCOPED_TRACE("key size " + std::to_string(Table.KeySize));
        TBytes Key(Table.KeySize, 0);
        TBlock Plain{};
        std::size_t Next = 0;
        for (int Step = 1; Step <= 49; ++Step) {
            // The key changes at every step, so each one exercises key setup as well as the block
            // cipher.
            const TTwofishContext Context = Keyed(Key);
            const TBlock Cipher = Encrypt(Context, Plain);
            EXPECT_EQ(Decrypt(Context, Cipher), Plain) << "step " << Step;
            if (Next < Table.Checkpoints.size() && Table.Checkpoints[Next].Step == Step) {
                EXPECT_EQ(Cipher, BlockFromHex(Table.Checkpoints[Next].Cipher)) << "step " << Step;
                ++Next;
            }
            TBytes NextKey(Plain.begin(), Plain.end());
            // Adds 0, 8 or 16 bytes of the old key to the 16 of the plaintext, so the key keeps
            // its size. For 24 bytes that is 16 + 8.
            NextKey.insert(NextKey.end(), Key.begin(), Key.begin() + (Table.KeySize - 16));
            Key = NextKey;
            // Must come after the new key is built, which still needs the old plaintext.
            Plain = Cipher;
        }
        // Without this, a checkpoint that is never reached, through a wrong step or order, would
        // go unnoticed.
        EXPECT_EQ(Next, Table.Checkpoints.size());
    }
}

TEST(TwofishAgainstNettle, RandomKeysOfEveryLength)
{
    // Each of the 32 lengths gets 8 keys of 4 blocks, 1024 blocks in each direction. Every length
    // counts, since those between the classes depend on the padding.
    std::mt19937 Random(20240611);
    for (int Length = 1; Length <= 32; ++Length) {
        for (int KeyIndex = 0; KeyIndex < 8; ++KeyIndex) {
            const TBytes Key = RandomBytes(Random, std::size_t(Length));
            SCOPED_TRACE("key length " + std::to_string(Length));
            const TTwofishContext Context = Keyed(Key);
            const TNettleTwofish Oracle(Key);
            for (int BlockIndex = 0; BlockIndex < 4; ++BlockIndex) {
                const TBlock Block = RandomBlock(Random);
                ASSERT_EQ(Encrypt(Context, Block), Oracle.Encrypt(Block));
                // The random block serves as ciphertext too: a block cipher is a permutation, so
                // any 16 bytes decrypt to something. This tests decryption without relying on our
                // own encryption.
                ASSERT_EQ(Decrypt(Context, Block), Oracle.Decrypt(Block));
            }
        }
    }
}

TEST(TwofishKeySetup, ShortKeysEqualTheirZeroPaddedForm)
{
    std::mt19937 Random(7);
    for (int Length = 1; Length <= 32; ++Length) {
        SCOPED_TRACE("key length " + std::to_string(Length));
        const TBytes Key = RandomBytes(Random, std::size_t(Length));
        TBytes Padded = Key;
        // For lengths 16, 24 and 32 nothing is added and the two keys are the same. Unlike the
        // comparison with nettle, this uses our code on both sides.
        Padded.resize(Length <= 16 ? 16 : Length <= 24 ? 24 : 32, 0);
        const TBlock Block = RandomBlock(Random);
        EXPECT_EQ(Encrypt(Keyed(Key), Block), Encrypt(Keyed(Padded), Block));
    }
}

TEST(TwofishKeySetup, AppendedZeroThatChangesTheClassChangesTheCipher)
{
    const TBytes Key = FromHex("00112233445566778899AABBCCDDEEFF");
    TBytes Longer = Key;
    // The 17th byte moves the key from the 128-bit class to the 192-bit one. Zero padding makes
    // keys equal only within a class, so trailing zeros must not be stripped to find the class.
    Longer.push_back(0);
    for (const TBlock& Block : {ZeroBlock, BlockFromHex("0123456789ABCDEF0123456789ABCDEF")})
        EXPECT_NE(Encrypt(Keyed(Key), Block), Encrypt(Keyed(Longer), Block));
}

TEST(TwofishKeySetup, KeyBitsFollowTheKeyLength)
{
    // Takes both sides of each class boundary, 16 and 17, 24 and 25, along with the shortest and
    // longest keys allowed.
    const std::pair<int, int32_t> Cases[] = {{1, 128}, {15, 128}, {16, 128}, {17, 192},
                                             {24, 192}, {25, 256}, {32, 256}};
    for (const auto& [Length, Bits] : Cases)
        EXPECT_EQ(Keyed(TBytes(std::size_t(Length), 0x5A)).KeyBits, Bits) << "key length " << Length;
}

TEST(TwofishKeySetup, BadLengthsThrowAndLeaveTheContextUntouched)
{
    // Forty bytes hold the largest length tried, so a missing length check would show as a failed
    // test and not as a read past the array.
    const uint8_t Key[40] = {1, 2, 3};
    const uint8_t Iv[TwofishBlockSize] = {9, 8, 7};
    for (const int32_t Length : {0, 33, -1, 40, INT32_MIN}) {
        SCOPED_TRACE("key length " + std::to_string(Length));
        TTwofishContext Context;
        // A pattern that is not zero shows even a context that was only cleared. The copy and the
        // comparison work on raw bytes, so padding inside the structure is covered too.
        std::memset(&Context, 0xA5, sizeof Context);
        TTwofishContext Before;
        std::memcpy(&Before, &Context, sizeof Context);
        try {
            TwofishKeySetup(Context, Key, Length, Iv);
            // Does not end the test, so the comparison below still tells whether the context was
            // changed.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& Error) {
            EXPECT_STREQ(Error.what(), "Key length must be between 1 and 32 bytes");
        }
        EXPECT_EQ(std::memcmp(&Context, &Before, sizeof Context), 0);
    }
}

TEST(TwofishKeySetup, IvSetsIvAndChainValue)
{
    const TBytes Key = FromHex("000102030405060708090A0B0C0D0E0F");
    const TBlock Iv = BlockFromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F");
    TTwofishContext Context;
    // Filled with a pattern so that the expected values can only come from key setup.
    std::memset(&Context, 0xA5, sizeof Context);

    TwofishKeySetup(Context, Key.data(), int32_t(Key.size()), Iv.data());
    EXPECT_EQ(IvOf(Context), Iv);
    EXPECT_EQ(ChainValueOf(Context), Iv);

    // The context still holds the Iv of the call before, so a null Iv must write zeros and not
    // just leave the fields alone.
    TwofishKeySetup(Context, Key.data(), int32_t(Key.size()), nullptr);
    EXPECT_EQ(IvOf(Context), ZeroBlock);
    EXPECT_EQ(ChainValueOf(Context), ZeroBlock);

    TwofishKeySetup(Context, Key.data(), int32_t(Key.size()), Iv.data());
    // The Iv passed is the context's own field. Setup must not clear or overwrite IV before
    // reading it, or rekeying with the same Iv would lose it.
    TwofishKeySetup(Context, Key.data(), int32_t(Key.size()), Context.IV);
    EXPECT_EQ(IvOf(Context), Iv);
    EXPECT_EQ(ChainValueOf(Context), Iv);
}

// A context is not cleared before keying: whatever an earlier, longer key
// left behind must not leak into the cipher of a shorter one.
TEST(TwofishKeySetup, RekeyingMatchesAFreshContext)
{
    std::mt19937 Random(99);
    const TBlock Block = RandomBlock(Random);
    for (const int Length : {16, 24, 32}) {
        SCOPED_TRACE("key length " + std::to_string(Length));
        const TBytes Key = RandomBytes(Random, std::size_t(Length));
        TTwofishContext Reused;
        std::memset(&Reused, 0xFF, sizeof Reused);
        const TBytes Earlier = RandomBytes(Random, 32);
        // The earlier key has the full 32 bytes, so it fills whatever a longer key uses. A 16-byte
        // key set next must not pick up any of it, and nettle, which never saw the earlier key,
        // supplies the answer.
        TwofishKeySetup(Reused, Earlier.data(), 32, nullptr);
        TwofishKeySetup(Reused, Key.data(), Length, nullptr);
        EXPECT_EQ(Encrypt(Reused, Block), TNettleTwofish(Key).Encrypt(Block));
    }
}

TEST(TwofishBlock, InPlaceEqualsSeparateOutput)
{
    std::mt19937 Random(3);
    // Lengths 5, 20 and 31 are padded, the others fill their class exactly, so in-place use is
    // tried in all three classes.
    for (const int Length : {5, 16, 20, 24, 31, 32}) {
        SCOPED_TRACE("key length " + std::to_string(Length));
        const TTwofishContext Context = Keyed(RandomBytes(Random, std::size_t(Length)));
        const TBlock Block = RandomBlock(Random);

        TBlock InPlace = Block;
        // Input and output are the same memory, so the whole block must be read before any of it
        // is written.
        TwofishEncryptBlock(Context, InPlace.data(), InPlace.data());
        EXPECT_EQ(InPlace, Encrypt(Context, Block));

        InPlace = Block;
        TwofishDecryptBlock(Context, InPlace.data(), InPlace.data());
        EXPECT_EQ(InPlace, Decrypt(Context, Block));
    }
}

// Block Index of a buffer of whole blocks.
uint8_t* BlockAt(TBytes& Bytes, std::size_t Index)
{
    // Index may equal the number of blocks. The pointer then stands just past the end, which is
    // fine for a call with a count of zero but must not be read or written.
    return Bytes.data() + Index * TwofishBlockSize;
}

TBlock BlockOf(const TBytes& Bytes, std::size_t Index)
{
    TBlock Block{};
    std::memcpy(Block.data(), Bytes.data() + Index * TwofishBlockSize, Block.size());
    return Block;
}

// CBC built from single nettle blocks: each plaintext block is XORed with the ciphertext block
// before it, the first with Iv, and then encrypted. Plain must be whole blocks; bytes of a partial
// last block would come out as zeros.
TBytes ReferenceCbcEncrypt(const TNettleTwofish& Oracle, const TBlock& Iv, const TBytes& Plain)
{
    TBytes Cipher(Plain.size());
    TBlock Chain = Iv;
    for (std::size_t Index = 0; Index < Plain.size() / TwofishBlockSize; ++Index) {
        Chain = Oracle.Encrypt(Xor(BlockOf(Plain, Index), Chain));
        std::memcpy(BlockAt(Cipher, Index), Chain.data(), Chain.size());
    }
    return Cipher;
}

TEST(TwofishChain, ChainingIsCbcAndDecryptsBack)
{
    std::mt19937 Random(11);
    const std::size_t Blocks = 7;
    for (const bool InPlace : {false, true}) {
        for (const bool WithIv : {false, true}) {
            SCOPED_TRACE(std::string(InPlace ? "in place" : "separate") + (WithIv ? ", IV" : ", no IV"));
            // 21 bytes is a length that needs padding, here to 24.
            const TBytes Key = RandomBytes(Random, 21);
            // Without an Iv the reference chains from zeros, which is what key setup must make of
            // the null pointer below.
            const TBlock Iv = WithIv ? RandomBlock(Random) : ZeroBlock;
            TTwofishContext Context = Keyed(Key, WithIv ? Iv.data() : nullptr);
            const TBytes Plain = RandomBytes(Random, Blocks * TwofishBlockSize);
            const TBytes Expected = ReferenceCbcEncrypt(TNettleTwofish(Key), Iv, Plain);

            TBytes Input = Plain;
            TBytes Separate(Plain.size(), 0);
            // In place, Output is another name for Input and Separate stays unused, so one loop
            // serves both cases.
            TBytes& Output = InPlace ? Input : Separate;
            for (std::size_t Index = 0; Index < Blocks; ++Index)
                TwofishChainEncrypt(Context, BlockAt(Input, Index), BlockAt(Output, Index));
            EXPECT_EQ(Output, Expected);
            if (!InPlace) {
                EXPECT_EQ(Input, Plain);
            }
            // After encryption the chain value is the last ciphertext block, ready for more data.
            EXPECT_EQ(ChainValueOf(Context), BlockOf(Expected, Blocks - 1));

            // Returns the chain to the Iv without rekeying. Otherwise decryption would start from
            // the last ciphertext block and get the first plaintext block wrong.
            TwofishResetChain(Context);
            EXPECT_EQ(ChainValueOf(Context), Iv);
            TBytes Cipher = Expected;
            TBytes Recovered(Plain.size(), 0);
            TBytes& Target = InPlace ? Cipher : Recovered;
            // In place, each ciphertext block is overwritten by its plaintext although the next
            // block still needs it, so the call must save it first.
            for (std::size_t Index = 0; Index < Blocks; ++Index)
                TwofishChainDecrypt(Context, BlockAt(Cipher, Index), BlockAt(Target, Index));
            EXPECT_EQ(Target, Plain);
            if (!InPlace) {
                EXPECT_EQ(Cipher, Expected);
            }
            // In decryption too the chain value ends as the last ciphertext block, not the last
            // plaintext block.
            EXPECT_EQ(ChainValueOf(Context), BlockOf(Expected, Blocks - 1));
        }
    }
}

// 1 to 17 blocks in one call, in place and apart, and a run of them cut into
// two calls at every point, both ways: the output and the chain value are
// nettle's.
TEST(TwofishChainBlocks, MatchNettleForAnyCountAndCut)
{
    using TChain = void (*)(TTwofishContext&, const void*, void*, std::size_t);
    // Both functions have the same signature, so one test body runs both ways, with Encrypting
    // choosing which buffer is input and which is the expected output.
    const struct {
        const char* Direction;
        TChain Chain;
        bool Encrypting;
    } Directions[] = {{"decryption", TwofishChainDecryptBlocks, false}, {"encryption", TwofishChainEncryptBlocks, true}};
    std::mt19937 Random(17);
    for (const auto& Way : Directions) {
        for (std::size_t Blocks = 1; Blocks <= 17; ++Blocks) {
            for (const int KeyLength : {16, 24, 32}) {
                SCOPED_TRACE(std::string(Way.Direction) + ", " + std::to_string(Blocks) + " blocks, key length " +
                             std::to_string(KeyLength));
                const TBytes Key = RandomBytes(Random, std::size_t(KeyLength));
                const TBlock Iv = RandomBlock(Random);
                const TBytes Plain = RandomBytes(Random, Blocks * TwofishBlockSize);
                const TBytes Cipher = ReferenceCbcEncrypt(TNettleTwofish(Key), Iv, Plain);
                const TBytes& From = Way.Encrypting ? Plain : Cipher;
                const TBytes& To = Way.Encrypting ? Cipher : Plain;

                // For 3 blocks the calls take 0 + 3, 1 + 2, 2 + 1 and 3 + 0 blocks. The second
                // call has only the context to continue from, so a chain value not stored at the
                // end of the first would spoil its first block.
                for (std::size_t Cut = 0; Cut <= Blocks; ++Cut) {
                    TTwofishContext Context = Keyed(Key, Iv.data());
                    TBytes InPlace = From;
                    Way.Chain(Context, InPlace.data(), InPlace.data(), Cut);
                    Way.Chain(Context, BlockAt(InPlace, Cut), BlockAt(InPlace, Cut), Blocks - Cut);
                    ASSERT_EQ(InPlace, To) << "cut after " << Cut;
                    // The last block of Cipher is right for both directions, as CBC chains on
                    // ciphertext either way.
                    ASSERT_EQ(ChainValueOf(Context), BlockOf(Cipher, Blocks - 1)) << "cut after " << Cut;
                }

                // A new context is needed, since the chain of each one above has already moved on.
                TTwofishContext Context = Keyed(Key, Iv.data());
                TBytes Separate(Plain.size(), 0);
                Way.Chain(Context, From.data(), Separate.data(), Blocks);
                EXPECT_EQ(Separate, To);
                EXPECT_EQ(ChainValueOf(Context), BlockOf(Cipher, Blocks - 1));
            }
        }
    }
}

TEST(TwofishChainBlocks, NoBlocksChangeNothing)
{
    // The Iv is not zero, so a call that clears the chain value, or loads it from a block that was
    // not asked for, is noticed.
    const TBlock Iv = BlockFromHex("00112233445566778899AABBCCDDEEFF");
    TTwofishContext Context = Keyed(TBytes(16, 0x11), Iv.data());
    TBlock Data = BlockFromHex("0123456789ABCDEF0123456789ABCDEF");
    const TBlock Before = Data;
    TwofishChainEncryptBlocks(Context, Data.data(), Data.data(), 0);
    TwofishChainDecryptBlocks(Context, Data.data(), Data.data(), 0);
    EXPECT_EQ(Data, Before);
    EXPECT_EQ(ChainValueOf(Context), Iv);
}

// Chaining XORs the input with the chain value before encrypting. When the two are equal the XOR
// is zero, so the output is the encryption of a zero block whatever the chain value was.
TEST(TwofishChain, ChainingACopyOfTheChainValueGivesTheEncryptionOfZero)
{
    std::mt19937 Random(5);
    const TBytes Key = RandomBytes(Random, 32);
    TTwofishContext Context = Keyed(Key);
    const TBlock EncryptedZero = Encrypt(Context, ZeroBlock);

    // The context was keyed without an Iv, so its chain value is zero and a zero block is already
    // a copy of it.
    TBlock Block = ZeroBlock;
    TwofishChainEncrypt(Context, Block.data(), Block.data());
    EXPECT_EQ(Block, EncryptedZero);
    EXPECT_EQ(ChainValueOf(Context), EncryptedZero);

    for (int Round = 0; Round < 4; ++Round) {
        const TBlock Earlier = RandomBlock(Random);
        // Writes the chain value directly, so each round starts from a random one and not from
        // what the round before left.
        std::memcpy(Context.ChainValue, Earlier.data(), Earlier.size());
        TBlock Copy = ChainValueOf(Context);
        TBlock Output{};
        TwofishChainEncrypt(Context, Copy.data(), Output.data());
        EXPECT_EQ(Output, EncryptedZero);
        EXPECT_EQ(ChainValueOf(Context), EncryptedZero);
    }
}

TEST(TwofishWipe, ZeroesTheWholeContextAndNothingBeside)
{
    struct TGuarded {
        uint8_t Before[64];
        TTwofishContext Context;
        uint8_t After[64];
    };
    TGuarded Guarded;
    // The pattern reaches the padding bytes of the context as well. Key setup need not write
    // those, so a wipe that goes field by field could leave 0xC3 in them.
    std::memset(&Guarded, 0xC3, sizeof Guarded);
    const TBytes Key(32, 0x42);
    const TBlock Iv = BlockFromHex("00112233445566778899AABBCCDDEEFF");
    TwofishKeySetup(Guarded.Context, Key.data(), int32_t(Key.size()), Iv.data());

    TwofishWipeContext(Guarded.Context);

    // Looks at the context as plain bytes, so fields and padding are checked alike.
    const auto* Bytes = reinterpret_cast<const uint8_t*>(&Guarded.Context);
    for (std::size_t Index = 0; Index < sizeof Guarded.Context; ++Index)
        ASSERT_EQ(Bytes[Index], 0) << "context byte " << Index;
    for (std::size_t Index = 0; Index < sizeof Guarded.Before; ++Index) {
        ASSERT_EQ(Guarded.Before[Index], 0xC3);
        ASSERT_EQ(Guarded.After[Index], 0xC3);
    }
}

// Multiplication in GF(2^8) modulo x^8 + x^6 + x^5 + x^3 + 1, bit by bit.
uint8_t MdsMultiply(uint8_t A, uint8_t B)
{
    // Adds, by XOR, a shifted copy of A for each bit set in B. After each shift a value that
    // reaches 0x100 is reduced by 0x169, the polynomial above with its top bit, which keeps it in
    // one byte. For A = 0x80 and B = 2 the shift gives 0x100, reduced to 0x69, and that is the
    // product.
    unsigned Product = 0;
    unsigned Shifted = A;
    for (int Bit = 0; Bit < 8; ++Bit) {
        if (B & (1u << Bit))
            Product ^= Shifted;
        Shifted <<= 1;
        if (Shifted & 0x100)
            Shifted ^= 0x169;
    }
    return uint8_t(Product);
}

// Each table is a column of the MDS matrix times a permutation of the bytes:
// q1 for positions 0 and 2, q0 for 1 and 3.
TEST(TwofishTables, MdsTablesAreMatrixColumnsOverPermutations)
{
    // The first index is the table's position and the second the row, with row 0 in the lowest
    // byte of an entry.
    const uint8_t Columns[4][4] = {
        {0x01, 0x5B, 0xEF, 0xEF},
        {0xEF, 0xEF, 0x5B, 0x01},
        {0x5B, 0xEF, 0x01, 0xEF},
        {0x5B, 0x01, 0xEF, 0x5B},
    };
    // Where the plain q value stands in each table: the entry of coefficient 1.
    const int UnitRow[4] = {0, 3, 2, 1};
    std::array<std::array<uint8_t, 256>, 2> Q{};
    for (int Position = 0; Position < 4; ++Position) {
        std::array<bool, 256> Seen{};
        for (int Value = 0; Value < 256; ++Value) {
            const uint32_t Entry = MdsTables[Position][Value];
            // Multiplying by 1 changes nothing, so this byte is the permuted value itself. For
            // position 1 it is row 3, the top byte, reached by a shift of 24.
            const uint8_t Permuted = uint8_t(Entry >> (8 * UnitRow[Position]));
            // 256 inputs with no repeated output among 256 possible bytes make a permutation.
            EXPECT_FALSE(Seen[Permuted]) << "position " << Position;
            Seen[Permuted] = true;
            for (int Row = 0; Row < 4; ++Row)
                ASSERT_EQ(uint8_t(Entry >> (8 * Row)), MdsMultiply(Columns[Position][Row], Permuted))
                    << "position " << Position << ", value " << Value << ", row " << Row;
            const int Which = Position % 2 == 0 ? 1 : 0;
            // Positions 0 and 1 record q1 and q0; positions 2 and 3 must then show the same two
            // again.
            if (Position < 2)
                Q[Which][Value] = Permuted;
            else
                EXPECT_EQ(Q[Which][Value], Permuted);
        }
    }
    // The loop would also pass with the two permutations exchanged throughout, so their first
    // entries settle which is which.
    EXPECT_EQ(Q[0][0], 0xA9);
    EXPECT_EQ(Q[1][0], 0x75);
}

} // namespace
} // namespace umorvek
