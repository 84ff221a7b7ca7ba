#pragma once
// HMAC-SHA1 (RFC 2104) and PBKDF2-HMAC-SHA1 (RFC 8018), on our own SHA-1.

#include "crypto/Sha1.h"

#include <cstddef>
#include <cstdint>

namespace umorvek {

// The SHA-1 states after the key XOR ipad and the key XOR opad blocks: worked
// out once per key, copied for every message. A plain record holding key
// material: callers keep it on the stack and wipe it with SecureZero, and
// never copy it, so no copy escapes the wipe.
struct THmacSha1Key {
    THmacSha1Key() = default;
    THmacSha1Key(const THmacSha1Key&) = delete;
    THmacSha1Key& operator=(const THmacSha1Key&) = delete;
    TSha1State Inner;
    TSha1State Outer;
};

// Keys of any length; those longer than a block are hashed first.
void HmacSha1Start(THmacSha1Key& Key, const void* KeyBytes, std::size_t KeyLength);
// Mac may hold the message.
void HmacSha1(const THmacSha1Key& Key, const void* Message, std::size_t MessageLength, TSha1Digest& Mac);

// Fills Out[0..OutLength) with the derived key. Iterations of zero or an
// OutLength above (2^32 - 1) * 20 throw std::invalid_argument before Out is
// touched.
void Pbkdf2HmacSha1(const void* Password, std::size_t PasswordLength, const void* Salt, std::size_t SaltLength,
                    uint32_t Iterations, uint8_t* Out, std::size_t OutLength);

} // namespace umorvek
