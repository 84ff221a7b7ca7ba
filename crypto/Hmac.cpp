#include "crypto/Hmac.h"

#include "crypto/Tools.h"

#include <cstring>
#include <stdexcept>
#include <tuple>

namespace umorvek {

namespace {

constexpr std::size_t Sha1BlockSize = 64;
constexpr std::size_t Sha1DigestSize = std::tuple_size_v<TSha1Digest>;

// Sha1Feed counts its length on 32 bits; longer data goes in pieces of a
// whole number of blocks.
void FeedAll(TSha1State& State, const void* Data, std::size_t Length)
{
    constexpr std::size_t MaxPiece = std::size_t(1) << 31;
    const auto* Bytes = static_cast<const uint8_t*>(Data);
    while (Length > 0) {
        const std::size_t Piece = Length < MaxPiece ? Length : MaxPiece;
        Sha1Feed(State, Bytes, uint32_t(Piece));
        Bytes += Piece;
        Length -= Piece;
    }
}

// Finishes an inner hash already fed with its message and wraps it in the
// outer one. Both states end zero (Sha1Finish wipes them).
void FinishMac(const THmacSha1Key& Key, TSha1State& State, TSha1Digest& Mac)
{
    Sha1Finish(State, Mac);
    State = Key.Outer;
    Sha1Feed(State, Mac.data(), uint32_t(Mac.size()));
    Sha1Finish(State, Mac);
}

} // namespace

void HmacSha1Start(THmacSha1Key& Key, const void* KeyBytes, std::size_t KeyLength)
{
    // The key zero-padded to a block; a longer key is replaced by its digest.
    uint8_t Pad[Sha1BlockSize] = {};
    if (KeyLength > sizeof Pad) {
        TSha1Digest Digest;
        Sha1Start(Key.Inner);
        FeedAll(Key.Inner, KeyBytes, KeyLength);
        Sha1Finish(Key.Inner, Digest);
        std::memcpy(Pad, Digest.data(), Digest.size());
        SecureZero(Digest.data(), Digest.size());
    } else if (KeyLength > 0) {
        std::memcpy(Pad, KeyBytes, KeyLength);
    }

    for (uint8_t& Byte : Pad)
        Byte ^= 0x36;
    Sha1Start(Key.Inner);
    Sha1Feed(Key.Inner, Pad, sizeof Pad);
    // From ipad to opad in place.
    for (uint8_t& Byte : Pad)
        Byte ^= 0x36 ^ 0x5C;
    Sha1Start(Key.Outer);
    Sha1Feed(Key.Outer, Pad, sizeof Pad);
    SecureZero(Pad, sizeof Pad);
}

void HmacSha1(const THmacSha1Key& Key, const void* Message, std::size_t MessageLength, TSha1Digest& Mac)
{
    TSha1State State = Key.Inner;
    FeedAll(State, Message, MessageLength);
    FinishMac(Key, State, Mac);
}

void Pbkdf2HmacSha1(const void* Password, std::size_t PasswordLength, const void* Salt, std::size_t SaltLength,
                    uint32_t Iterations, uint8_t* Out, std::size_t OutLength)
{
    if (Iterations == 0)
        throw std::invalid_argument("PBKDF2 needs at least one iteration");
    // Blocks are numbered on 32 bits from 1.
    if (uint64_t(OutLength) > uint64_t(0xFFFFFFFF) * Sha1DigestSize)
        throw std::invalid_argument("PBKDF2 derived key too long");

    THmacSha1Key Key;
    HmacSha1Start(Key, Password, PasswordLength);
    // Every block's first MAC starts with the salt: fed once.
    TSha1State Salted = Key.Inner;
    FeedAll(Salted, Salt, SaltLength);

    TSha1Digest U;
    TSha1Digest T;
    for (uint32_t Block = 1; OutLength > 0; ++Block) {
        const uint8_t Index[4] = {uint8_t(Block >> 24), uint8_t(Block >> 16), uint8_t(Block >> 8), uint8_t(Block)};
        // Left zero by FinishMac.
        TSha1State State = Salted;
        Sha1Feed(State, Index, sizeof Index);
        FinishMac(Key, State, U);
        T = U;
        for (uint32_t Round = 1; Round < Iterations; ++Round) {
            HmacSha1(Key, U.data(), U.size(), U);
            XorBytes(T.data(), U.data(), T.data(), int32_t(T.size()));
        }

        const std::size_t Taken = OutLength < T.size() ? OutLength : T.size();
        std::memcpy(Out, T.data(), Taken);
        Out += Taken;
        OutLength -= Taken;
    }

    SecureZero(&Key, sizeof Key);
    SecureZero(&Salted, sizeof Salted);
    SecureZero(U.data(), U.size());
    SecureZero(T.data(), T.size());
}

} // namespace umorvek
