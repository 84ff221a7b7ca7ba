#pragma once
// The encrypted-file format computed with the oracle's Twofish, for the tests and
// the fuzz targets alike: the key zero-padded to the next key size, CBC over
// the whole blocks from Z = E(0), then a tail whose first byte stays and
// whose others are XORed with Z at the same position.

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/Oracle.h"

namespace umorvek::test {

inline std::string ReferenceEncrypt(const std::string& Password, std::string Data)
{
    std::string Key = Password;
    Key.resize(Password.size() <= 16 ? 16 : Password.size() <= 24 ? 24 : 32, '\0');
    const TOracleTwofish Cipher(Key);
    uint8_t Z[16] = {};
    Cipher.EncryptBlock(Z);
    uint8_t Chain[16];
    std::memcpy(Chain, Z, 16);
    auto* Bytes = reinterpret_cast<uint8_t*>(Data.data());
    const std::size_t Whole = Data.size() / 16 * 16;
    for (std::size_t At = 0; At < Whole; At += 16) {
        for (int I = 0; I < 16; ++I)
            Chain[I] ^= Bytes[At + I];
        Cipher.EncryptBlock(Chain);
        std::memcpy(Bytes + At, Chain, 16);
    }
    for (std::size_t K = 1; Whole + K < Data.size(); ++K)
        Bytes[Whole + K] ^= Z[K];
    return Data;
}

} // namespace umorvek::test
