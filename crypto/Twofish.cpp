#include "crypto/Twofish.h"

#include "crypto/Tools.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace umorvek {

namespace {

using TByteTable = std::array<uint8_t, 256>;

// The two byte permutations are built from four 4-bit permutations each, as
// the cipher defines them; generating them at compile time keeps the typed-in
// constants down to these 128 nibbles.
constexpr uint8_t Q0Nibbles[4][16] = {
    {0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
    {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
    {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
    {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA},
};
constexpr uint8_t Q1Nibbles[4][16] = {
    {0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
    {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
    {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
    {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA},
};

constexpr TByteTable BuildQ(const uint8_t (&Nibbles)[4][16])
{
    TByteTable Table{};
    for (int Input = 0; Input < 256; ++Input) {
        unsigned High = unsigned(Input) >> 4;
        unsigned Low = unsigned(Input) & 0xF;
        for (int Half = 0; Half < 2; ++Half) {
            const unsigned Mixed = High ^ Low;
            const unsigned Rotated = ((Low >> 1) | (Low << 3)) & 0xF;
            const unsigned Spread = (High ^ Rotated ^ (High << 3)) & 0xF;
            High = Nibbles[2 * Half][Mixed];
            Low = Nibbles[2 * Half + 1][Spread];
        }
        Table[Input] = uint8_t((Low << 4) | High);
    }
    return Table;
}

// q0 then q1.
constexpr TByteTable QTable[2] = {BuildQ(Q0Nibbles), BuildQ(Q1Nibbles)};

// Which permutation (0 = q0, 1 = q1) byte position j meets in the layer keyed
// by word m of the list; the last permutation of each position lives inside
// MdsTables.
constexpr int LayerQ[4][4] = {
    {0, 0, 1, 1},
    {0, 1, 1, 0},
    {1, 0, 0, 0},
    {1, 1, 0, 1},
};

// Multiplications in GF(2^8) modulo x^8 + x^6 + x^5 + x^3 + 1 by the two
// non-trivial MDS coefficients, through shifts that divide by x.
constexpr uint32_t DivideByX(uint32_t Value)
{
    return (Value >> 1) ^ ((Value & 1) ? 0xB4 : 0);
}

constexpr uint32_t DivideByX2(uint32_t Value)
{
    return (Value >> 2) ^ ((Value & 2) ? 0xB4 : 0) ^ ((Value & 1) ? 0x5A : 0);
}

constexpr uint32_t Times5B(uint32_t Value)
{
    return Value ^ DivideByX2(Value);
}

constexpr uint32_t TimesEF(uint32_t Value)
{
    return Value ^ DivideByX(Value) ^ DivideByX2(Value);
}

constexpr uint32_t PackBytes(uint32_t Byte0, uint32_t Byte1, uint32_t Byte2, uint32_t Byte3)
{
    return Byte0 | (Byte1 << 8) | (Byte2 << 16) | (Byte3 << 24);
}

using TMdsTables = std::array<std::array<uint32_t, 256>, 4>;

// Each table is one column of the MDS matrix applied to a permuted byte: q1
// for positions 0 and 2, q0 for 1 and 3.
constexpr TMdsTables BuildMdsTables()
{
    TMdsTables Tables{};
    for (int Index = 0; Index < 256; ++Index) {
        const uint32_t A = QTable[0][Index];
        const uint32_t B = QTable[1][Index];
        Tables[0][Index] = PackBytes(B, Times5B(B), TimesEF(B), TimesEF(B));
        Tables[1][Index] = PackBytes(TimesEF(A), TimesEF(A), Times5B(A), A);
        Tables[2][Index] = PackBytes(Times5B(B), TimesEF(B), B, TimesEF(B));
        Tables[3][Index] = PackBytes(Times5B(A), A, TimesEF(A), Times5B(A));
    }
    return Tables;
}

} // namespace

// Built by the compiler, but not declared const: as a constant GCC 12 turns
// the key setup into code twice as large and, for 16-byte keys, more than
// twice as slow. Nothing writes it.
constinit std::array<std::array<uint32_t, 256>, 4> MdsTables = BuildMdsTables();

namespace {

// The key-dependent S-box of byte position Position: the layers keyed by the
// first Layers words of List, highest word first. Position is a constant, so
// each layer's permutation and key byte are fixed where this is inlined.
template <int Layers, int Position>
[[gnu::always_inline]] inline uint8_t KeyedSBox(uint8_t Value, const uint32_t* List)
{
    for (int Layer = Layers - 1; Layer >= 0; --Layer)
        Value = QTable[LayerQ[Position][Layer]][Value] ^ uint8_t(List[Layer] >> (8 * Position));
    return Value;
}

template <int Layers>
uint32_t H(uint32_t Input, const uint32_t* List)
{
    return MdsTables[0][KeyedSBox<Layers, 0>(uint8_t(Input), List)] ^
           MdsTables[1][KeyedSBox<Layers, 1>(uint8_t(Input >> 8), List)] ^
           MdsTables[2][KeyedSBox<Layers, 2>(uint8_t(Input >> 16), List)] ^
           MdsTables[3][KeyedSBox<Layers, 3>(uint8_t(Input >> 24), List)];
}

// Multiplication of the remainder by x modulo the RS code's generator; the
// masks keep the key-dependent step free of branches.
inline uint32_t RsRemainderStep(uint32_t Remainder)
{
    const uint32_t Top = Remainder >> 24;
    const uint32_t Twice = ((Top << 1) ^ ((0u - (Top >> 7)) & 0x14D)) & 0xFF;
    const uint32_t Mixed = (Top >> 1) ^ ((0u - (Top & 1)) & 0xA6) ^ Twice;
    return (Remainder << 8) ^ (Mixed << 24) ^ (Twice << 16) ^ (Mixed << 8) ^ Top;
}

uint32_t ReedSolomon(uint32_t Even, uint32_t Odd)
{
    uint32_t Remainder = Odd;
    for (int Step = 0; Step < 4; ++Step)
        Remainder = RsRemainderStep(Remainder);
    Remainder ^= Even;
    for (int Step = 0; Step < 4; ++Step)
        Remainder = RsRemainderStep(Remainder);
    return Remainder;
}

template <int Layers>
void ExpandKey(TTwofishContext& Context, const uint32_t* Even, const uint32_t* Odd)
{
    for (uint32_t Index = 0; Index < 20; ++Index) {
        const uint32_t A = H<Layers>(Index * 0x02020202, Even);
        const uint32_t B = RotateLeft32(H<Layers>(Index * 0x02020202 + 0x01010101, Odd), 8);
        Context.ExpandedKey[2 * Index] = A + B;
        Context.ExpandedKey[2 * Index + 1] = RotateLeft32(A + 2 * B, 9);
    }
    // A copy the table stores cannot alias, so the key bytes stay in
    // registers; the four positions side by side, independent lookups all.
    const uint32_t List[4] = {Context.SBoxKey[0], Context.SBoxKey[1], Context.SBoxKey[2], Context.SBoxKey[3]};
    for (int Value = 0; Value < 256; ++Value) {
        Context.KeyedTables[0][Value] = MdsTables[0][KeyedSBox<Layers, 0>(uint8_t(Value), List)];
        Context.KeyedTables[1][Value] = MdsTables[1][KeyedSBox<Layers, 1>(uint8_t(Value), List)];
        Context.KeyedTables[2][Value] = MdsTables[2][KeyedSBox<Layers, 2>(uint8_t(Value), List)];
        Context.KeyedTables[3][Value] = MdsTables[3][KeyedSBox<Layers, 3>(uint8_t(Value), List)];
    }
}

inline uint32_t G(const TTwofishContext& Context, uint32_t Word)
{
    return Context.KeyedTables[0][Word & 0xFF] ^ Context.KeyedTables[1][(Word >> 8) & 0xFF] ^
           Context.KeyedTables[2][(Word >> 16) & 0xFF] ^ Context.KeyedTables[3][Word >> 24];
}

// g(ROL(Word, 8)) with the rotation folded into the byte selection.
inline uint32_t GRotated(const TTwofishContext& Context, uint32_t Word)
{
    return Context.KeyedTables[0][Word >> 24] ^ Context.KeyedTables[1][Word & 0xFF] ^
           Context.KeyedTables[2][(Word >> 8) & 0xFF] ^ Context.KeyedTables[3][(Word >> 16) & 0xFF];
}

// One round: the pair (A, B) feeds the function that changes (C, D).
inline void EncryptRound(const TTwofishContext& Context, uint32_t A, uint32_t B, uint32_t& C, uint32_t& D,
                         const uint32_t* Subkeys)
{
    const uint32_t T0 = G(Context, A);
    const uint32_t T1 = GRotated(Context, B);
    C = RotateRight32(C ^ (T0 + T1 + Subkeys[0]), 1);
    D = RotateLeft32(D, 1) ^ (T0 + 2 * T1 + Subkeys[1]);
}

inline void DecryptRound(const TTwofishContext& Context, uint32_t A, uint32_t B, uint32_t& C, uint32_t& D,
                         const uint32_t* Subkeys)
{
    const uint32_t T0 = G(Context, A);
    const uint32_t T1 = GRotated(Context, B);
    C = RotateLeft32(C, 1) ^ (T0 + T1 + Subkeys[0]);
    D = RotateRight32(D ^ (T0 + 2 * T1 + Subkeys[1]), 1);
}

// How many blocks TwofishChainDecryptBlocks decrypts side by side: enough
// independent lookups to keep the load units busy, few enough words to stay
// mostly in registers.
constexpr int DecryptWays = 4;

// Decrypts Ways blocks of In with their rounds interleaved, so that the table
// lookups of one block overlap those of the others, then undoes the chaining:
// each block's plaintext is its decryption XOR the ciphertext before it. Out
// may be In: the last ciphertext is kept before any store, and the blocks are
// stored last to first, so that each reads the ciphertext before it while
// that is still there.
template <int Ways>
[[gnu::always_inline]] inline void ChainDecryptWays(TTwofishContext& Context, const uint8_t* In, uint8_t* Out)
{
    const uint32_t* K = Context.ExpandedKey;
    uint32_t R[Ways][4];
#pragma GCC unroll 4
    for (int Way = 0; Way < Ways; ++Way) {
        const uint8_t* Input = In + TwofishBlockSize * Way;
        R[Way][2] = LoadLittleEndian32(Input) ^ K[4];
        R[Way][3] = LoadLittleEndian32(Input + 4) ^ K[5];
        R[Way][0] = LoadLittleEndian32(Input + 8) ^ K[6];
        R[Way][1] = LoadLittleEndian32(Input + 12) ^ K[7];
    }
#pragma GCC unroll 8
    for (int Round = 14; Round >= 0; Round -= 2) {
#pragma GCC unroll 4
        for (int Way = 0; Way < Ways; ++Way)
            DecryptRound(Context, R[Way][2], R[Way][3], R[Way][0], R[Way][1], K + 2 * Round + 10);
#pragma GCC unroll 4
        for (int Way = 0; Way < Ways; ++Way)
            DecryptRound(Context, R[Way][0], R[Way][1], R[Way][2], R[Way][3], K + 2 * Round + 8);
    }

    uint8_t Next[TwofishBlockSize];
    std::memcpy(Next, In + TwofishBlockSize * (Ways - 1), TwofishBlockSize);
#pragma GCC unroll 4
    for (int Way = Ways - 1; Way >= 0; --Way) {
        const uint8_t* Before = Way == 0 ? Context.ChainValue : In + TwofishBlockSize * (Way - 1);
        uint8_t* Output = Out + TwofishBlockSize * Way;
        for (int Word = 0; Word < 4; ++Word)
            StoreLittleEndian32(R[Way][Word] ^ K[Word] ^ LoadLittleEndian32(Before + 4 * Word), Output + 4 * Word);
    }
    std::memcpy(Context.ChainValue, Next, TwofishBlockSize);
}

} // namespace

void TwofishKeySetup(TTwofishContext& Context, const void* Key, int32_t Length, const void* Iv)
{
    if (Length <= 0 || Length > 32)
        throw std::runtime_error("Key length must be between 1 and 32 bytes");

    // memmove: the caller may hand back the context's own IV.
    if (Iv != nullptr) {
        std::memmove(Context.IV, Iv, TwofishBlockSize);
        std::memmove(Context.ChainValue, Iv, TwofishBlockSize);
    } else {
        std::memset(Context.IV, 0, TwofishBlockSize);
        std::memset(Context.ChainValue, 0, TwofishBlockSize);
    }

    uint8_t Padded[32] = {};
    std::memcpy(Padded, Key, size_t(Length));
    Context.KeyBits = Length <= 16 ? 128 : Length <= 24 ? 192 : 256;
    const int Words = Context.KeyBits / 64;

    uint32_t Even[4] = {};
    uint32_t Odd[4] = {};
    for (int Index = 0; Index < Words; ++Index) {
        Even[Index] = LoadLittleEndian32(Padded + 8 * Index);
        Odd[Index] = LoadLittleEndian32(Padded + 8 * Index + 4);
        Context.SBoxKey[Words - 1 - Index] = ReedSolomon(Even[Index], Odd[Index]);
    }

    if (Words == 2)
        ExpandKey<2>(Context, Even, Odd);
    else if (Words == 3)
        ExpandKey<3>(Context, Even, Odd);
    else
        ExpandKey<4>(Context, Even, Odd);

    SecureZero(Padded, sizeof Padded);
    SecureZero(Even, sizeof Even);
    SecureZero(Odd, sizeof Odd);
}

void TwofishEncryptBlock(const TTwofishContext& Context, const void* In, void* Out)
{
    const uint32_t* K = Context.ExpandedKey;
    const auto* Input = static_cast<const uint8_t*>(In);
    uint32_t R0 = LoadLittleEndian32(Input) ^ K[0];
    uint32_t R1 = LoadLittleEndian32(Input + 4) ^ K[1];
    uint32_t R2 = LoadLittleEndian32(Input + 8) ^ K[2];
    uint32_t R3 = LoadLittleEndian32(Input + 12) ^ K[3];

    for (int Round = 0; Round < 16; Round += 2) {
        EncryptRound(Context, R0, R1, R2, R3, K + 2 * Round + 8);
        EncryptRound(Context, R2, R3, R0, R1, K + 2 * Round + 10);
    }

    auto* Output = static_cast<uint8_t*>(Out);
    StoreLittleEndian32(R2 ^ K[4], Output);
    StoreLittleEndian32(R3 ^ K[5], Output + 4);
    StoreLittleEndian32(R0 ^ K[6], Output + 8);
    StoreLittleEndian32(R1 ^ K[7], Output + 12);
}

void TwofishDecryptBlock(const TTwofishContext& Context, const void* In, void* Out)
{
    const uint32_t* K = Context.ExpandedKey;
    const auto* Input = static_cast<const uint8_t*>(In);
    uint32_t R2 = LoadLittleEndian32(Input) ^ K[4];
    uint32_t R3 = LoadLittleEndian32(Input + 4) ^ K[5];
    uint32_t R0 = LoadLittleEndian32(Input + 8) ^ K[6];
    uint32_t R1 = LoadLittleEndian32(Input + 12) ^ K[7];

    for (int Round = 14; Round >= 0; Round -= 2) {
        DecryptRound(Context, R2, R3, R0, R1, K + 2 * Round + 10);
        DecryptRound(Context, R0, R1, R2, R3, K + 2 * Round + 8);
    }

    auto* Output = static_cast<uint8_t*>(Out);
    StoreLittleEndian32(R0 ^ K[0], Output);
    StoreLittleEndian32(R1 ^ K[1], Output + 4);
    StoreLittleEndian32(R2 ^ K[2], Output + 8);
    StoreLittleEndian32(R3 ^ K[3], Output + 12);
}

void TwofishChainEncrypt(TTwofishContext& Context, const void* In, void* Out)
{
    XorBytes(In, Context.ChainValue, Out, TwofishBlockSize);
    TwofishEncryptBlock(Context, Out, Out);
    std::memcpy(Context.ChainValue, Out, TwofishBlockSize);
}

void TwofishChainDecrypt(TTwofishContext& Context, const void* In, void* Out)
{
    // Out may be In: keep the ciphertext, it is the next chaining value.
    uint8_t Ciphertext[TwofishBlockSize];
    std::memcpy(Ciphertext, In, TwofishBlockSize);
    TwofishDecryptBlock(Context, In, Out);
    XorBytes(Out, Context.ChainValue, Out, TwofishBlockSize);
    std::memcpy(Context.ChainValue, Ciphertext, TwofishBlockSize);
}

void TwofishChainEncryptBlocks(TTwofishContext& Context, const void* In, void* Out, std::size_t Blocks)
{
    const uint32_t* K = Context.ExpandedKey;
    const auto* Input = static_cast<const uint8_t*>(In);
    auto* Output = static_cast<uint8_t*>(Out);
    // Each block waits for the one before: the chain value stays in
    // registers from block to block, and the rounds are unrolled so that the
    // subkeys are fixed offsets.
    uint32_t C0 = LoadLittleEndian32(Context.ChainValue);
    uint32_t C1 = LoadLittleEndian32(Context.ChainValue + 4);
    uint32_t C2 = LoadLittleEndian32(Context.ChainValue + 8);
    uint32_t C3 = LoadLittleEndian32(Context.ChainValue + 12);
    for (; Blocks > 0; --Blocks, Input += TwofishBlockSize, Output += TwofishBlockSize) {
        uint32_t R0 = LoadLittleEndian32(Input) ^ C0 ^ K[0];
        uint32_t R1 = LoadLittleEndian32(Input + 4) ^ C1 ^ K[1];
        uint32_t R2 = LoadLittleEndian32(Input + 8) ^ C2 ^ K[2];
        uint32_t R3 = LoadLittleEndian32(Input + 12) ^ C3 ^ K[3];
#pragma GCC unroll 8
        for (int Round = 0; Round < 16; Round += 2) {
            EncryptRound(Context, R0, R1, R2, R3, K + 2 * Round + 8);
            EncryptRound(Context, R2, R3, R0, R1, K + 2 * Round + 10);
        }
        C0 = R2 ^ K[4];
        C1 = R3 ^ K[5];
        C2 = R0 ^ K[6];
        C3 = R1 ^ K[7];
        StoreLittleEndian32(C0, Output);
        StoreLittleEndian32(C1, Output + 4);
        StoreLittleEndian32(C2, Output + 8);
        StoreLittleEndian32(C3, Output + 12);
    }
    StoreLittleEndian32(C0, Context.ChainValue);
    StoreLittleEndian32(C1, Context.ChainValue + 4);
    StoreLittleEndian32(C2, Context.ChainValue + 8);
    StoreLittleEndian32(C3, Context.ChainValue + 12);
}

void TwofishChainDecryptBlocks(TTwofishContext& Context, const void* In, void* Out, std::size_t Blocks)
{
    const auto* Input = static_cast<const uint8_t*>(In);
    auto* Output = static_cast<uint8_t*>(Out);
    for (; Blocks >= DecryptWays; Blocks -= DecryptWays) {
        ChainDecryptWays<DecryptWays>(Context, Input, Output);
        Input += TwofishBlockSize * DecryptWays;
        Output += TwofishBlockSize * DecryptWays;
    }
    for (; Blocks > 0; --Blocks) {
        ChainDecryptWays<1>(Context, Input, Output);
        Input += TwofishBlockSize;
        Output += TwofishBlockSize;
    }
}

void TwofishResetChain(TTwofishContext& Context)
{
    std::memcpy(Context.ChainValue, Context.IV, TwofishBlockSize);
}

void TwofishWipeContext(TTwofishContext& Context)
{
    SecureZero(&Context, sizeof Context);
}

} // namespace umorvek
