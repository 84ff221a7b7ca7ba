#include "operations/InPlace.h"

#include <cstring>

#include "crypto/Tools.h"

namespace umorvek {

void TFileCipher::Key(const void* Key, int32_t Length)
{
    TwofishKeySetup(Context, Key, Length, nullptr);
    // Chaining a zero block from a zero chain value gives Z.
    uint8_t Zero[TwofishBlockSize] = {};
    TwofishChainEncrypt(Context, Zero, Zero);
    std::memcpy(Context.IV, Zero, sizeof Zero);
    TwofishResetChain(Context);
    SecureZero(Zero, sizeof Zero);
}

void CipherChunk(TTwofishContext& Context, TDirection Direction, uint8_t* Bytes, std::size_t Size)
{
    const std::size_t Whole = Size - Size % TwofishBlockSize;
    if (Direction == TDirection::Encrypt)
        TwofishChainEncryptBlocks(Context, Bytes, Bytes, Whole / TwofishBlockSize);
    else
        TwofishChainDecryptBlocks(Context, Bytes, Bytes, Whole / TwofishBlockSize);
    const std::size_t Tail = Size - Whole;
    if (Tail == 0)
        return;
    // Chaining a copy of the chain value encrypts a zero block: Z again.
    uint8_t Z[TwofishBlockSize];
    std::memcpy(Z, Context.ChainValue, sizeof Z);
    TwofishChainEncrypt(Context, Z, Z);
    XorBytes(Bytes + Whole + 1, Z + 1, Bytes + Whole + 1, static_cast<int32_t>(Tail) - 1);
    SecureZero(Z, sizeof Z);
}

} // namespace umorvek
