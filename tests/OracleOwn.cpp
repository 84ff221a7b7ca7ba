/*
 * Defines the same symbols as tests/OracleNettle.cpp, on the project's own SHA-1 and Twofish, so a
 * test binary links one of the two, not both.
 */
#include "tests/Oracle.h"

#include "crypto/Sha1.h"
#include "crypto/Twofish.h"

namespace umorvek::test {

std::array<uint8_t, 20> OracleSha1(const std::string& Bytes)
{
    TSha1State State;
    Sha1Start(State);
    // The length is passed as 32 bits, so Bytes must stay below 4 GiB.
    Sha1Feed(State, Bytes.data(), static_cast<uint32_t>(Bytes.size()));
    TSha1Digest Digest;
    Sha1Finish(State, Digest);
    return Digest;
}

struct TOracleTwofish::TContext {
    TTwofishContext Own;
};

TOracleTwofish::TOracleTwofish(const std::string& Key) : Context(std::make_unique<TContext>())
{
    TwofishKeySetup(Context->Own, Key.data(), static_cast<int32_t>(Key.size()), nullptr);
}

TOracleTwofish::~TOracleTwofish() = default;

void TOracleTwofish::EncryptBlock(uint8_t Block[16]) const { TwofishEncryptBlock(Context->Own, Block, Block); }

} // namespace umorvek::test
