/*
 * Hashes a whole string in one init, update and digest pass, and keeps a Twofish key schedule, set
 * once in the constructor, that later block encryptions only read.
 */
#include "tests/Oracle.h"

#include <nettle/sha1.h>
#include <nettle/twofish.h>

namespace umorvek::test {

std::array<uint8_t, 20> OracleSha1(const std::string& Bytes)
{
    sha1_ctx Sha;
    sha1_init(&Sha);
    sha1_update(&Sha, Bytes.size(), reinterpret_cast<const uint8_t*>(Bytes.data()));
    std::array<uint8_t, 20> Digest;
    sha1_digest(&Sha, SHA1_DIGEST_SIZE, Digest.data());
    return Digest;
}

struct TOracleTwofish::TContext {
    twofish_ctx Nettle;
};

TOracleTwofish::TOracleTwofish(const std::string& Key) : Context(std::make_unique<TContext>())
{
    twofish_set_key(&Context->Nettle, Key.size(), reinterpret_cast<const uint8_t*>(Key.data()));
}

// Defined here, after TContext is complete, because unique_ptr cannot delete an incomplete type.
TOracleTwofish::~TOracleTwofish() = default;

void TOracleTwofish::EncryptBlock(uint8_t Block[16]) const { twofish_encrypt(&Context->Nettle, 16, Block, Block); }

} // namespace umorvek::test
