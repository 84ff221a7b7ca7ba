#pragma once
// An encrypted file's bytes: one writer and one reader, the same code, for
// Encrypt and Decrypt (operations/CryptFile.cpp and CryptTask.cpp) and the
// wipe's cipher pass.
//
// An encrypted file has no header, no salt and no check value: it is as
// long as the plain file, and a wrong password decrypts without complaint
// into other bytes. Its key is the password's bytes, 1 to 32 of them, as
// Twofish takes a key. With Z = E(0), the encryption of a zero block:
//
//   the whole blocks, BlockSize bytes each from offset 0:
//     Twofish-CBC with Z as the initial chain value
//   a tail of r = size % BlockSize bytes (1 <= r < BlockSize), if any:
//     its first TailKeptBytes bytes as they are; bytes 1 .. r-1 XORed with
//     bytes 1 .. r-1 of Z
//
// So equal first blocks, and equal tails, encrypt alike; and encrypting
// twice is undone by decrypting twice.
//
// Version rule: there is one format and no version field; files encrypted
// by any version of the program decrypt byte for byte in any other, so the
// format never changes.

#include <cstddef>
#include <cstdint>

#include "crypto/Twofish.h"
#include "memory/LockedMemory.h"

namespace umorvek {

enum class TDirection { Encrypt, Decrypt };

namespace encrypted_file {

inline constexpr std::size_t BlockSize = TwofishBlockSize;
// The tail's bytes that stay as they are.
inline constexpr std::size_t TailKeptBytes = 1;

} // namespace encrypted_file

// A keyed context, in locked memory, that is zero-filled however its work
// ends.
struct TFileCipher {
private:
    TLocked<TTwofishContext> Locked;

public:
    TTwofishContext& Context = *Locked;
    TFileCipher() = default;
    TFileCipher(const TFileCipher&) = delete;
    TFileCipher& operator=(const TFileCipher&) = delete;
    ~TFileCipher() { TwofishWipeContext(Context); }

    // Keys the context and starts the chain from Z = E(0), the initial chain
    // value of every file. Throws the key-length error before anything is
    // touched.
    void Key(const void* Key, int32_t Length);
};

// Chains the whole blocks of one chunk in place, from where the chain
// stands; a tail (only at the end of the file) is treated as above.
void CipherChunk(TTwofishContext& Context, TDirection Direction, uint8_t* Bytes, std::size_t Size);

} // namespace umorvek
