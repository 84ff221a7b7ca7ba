#include "format/EncryptedFile.h"

#include <cstring>

#include "crypto/Tools.h"

namespace umorvek {

using namespace encrypted_file;

void TFileCipher::Key(const void* Key, int32_t Length)
{
    TwofishKeySetup(Context, Key, Length, nullptr);
    // Chaining a zero block from a zero chain value gives Z.
    uint8_t Zero[BlockSize] = {};
    TwofishChainEncrypt(Context, Zero, Zero);
    std::memcpy(Context.IV, Zero, sizeof Zero);
    TwofishResetChain(Context);
    SecureZero(Zero, sizeof Zero);
}

void CipherChunk(TTwofishContext& Context, TDirection Direction, uint8_t* Bytes, std::size_t Size)
{
    const std::size_t Whole = Size - Size % BlockSize;
    if (Direction == TDirection::Encrypt)
        TwofishChainEncryptBlocks(Context, Bytes, Bytes, Whole / BlockSize);
    else
        TwofishChainDecryptBlocks(Context, Bytes, Bytes, Whole / BlockSize);
    const std::size_t Tail = Size - Whole;
    if (Tail == 0)
        return;
    // Chaining a copy of the chain value encrypts a zero block: Z again.
    uint8_t Stream[BlockSize];
    std::memcpy(Stream, Context.ChainValue, sizeof Stream);
    TwofishChainEncrypt(Context, Stream, Stream);
    XorBytes(Bytes + Whole + TailKeptBytes, Stream + TailKeptBytes, Bytes + Whole + TailKeptBytes,
             static_cast<int32_t>(Tail - TailKeptBytes));
    SecureZero(Stream, sizeof Stream);
}

} // namespace umorvek
