#pragma once
// Twofish (128-bit blocks, 16 rounds, full keying) with one-block CBC steps
// that keep the chaining value in the context.

#include <array>
#include <cstddef>
#include <cstdint>

namespace umorvek {

inline constexpr int TwofishBlockSize = 16;

// A plain record without pointers: callers keep it on the stack and wipe it.
struct TTwofishContext {
    int32_t KeyBits;
    uint32_t ExpandedKey[40];
    uint32_t SBoxKey[4];
    uint32_t KeyedTables[4][256];
    uint8_t IV[TwofishBlockSize];
    uint8_t ChainValue[TwofishBlockSize];
};

// The key-independent MDS tables, built at compile time; read only.
extern std::array<std::array<uint32_t, 256>, 4> MdsTables;

// Keys of 1..32 bytes, zero-padded to 16, 24 or 32. Any other length throws
// std::runtime_error("Key length must be between 1 and 32 bytes") before the
// context is touched. Iv may be null (then IV and ChainValue are zero).
void TwofishKeySetup(TTwofishContext& Context, const void* Key, int32_t Length, const void* Iv);

// In and Out may be the same block.
void TwofishEncryptBlock(const TTwofishContext& Context, const void* In, void* Out);
void TwofishDecryptBlock(const TTwofishContext& Context, const void* In, void* Out);
void TwofishChainEncrypt(TTwofishContext& Context, const void* In, void* Out);
void TwofishChainDecrypt(TTwofishContext& Context, const void* In, void* Out);
// Blocks whole blocks (16 * Blocks bytes), exactly as that many one-block
// chaining calls would; decryption works on several blocks side by side. In
// and Out are the same memory or do not overlap.
void TwofishChainEncryptBlocks(TTwofishContext& Context, const void* In, void* Out, std::size_t Blocks);
void TwofishChainDecryptBlocks(TTwofishContext& Context, const void* In, void* Out, std::size_t Blocks);

void TwofishResetChain(TTwofishContext& Context);
void TwofishWipeContext(TTwofishContext& Context);

} // namespace umorvek
