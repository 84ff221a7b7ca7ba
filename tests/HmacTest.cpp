#include "crypto/Hmac.h"

#include <gtest/gtest.h>
#include <nettle/hmac.h>
#include <nettle/pbkdf2.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/TestSupport.h"

namespace umorvek {

using namespace std::string_view_literals;
using umorvek::test::Hex;
using umorvek::test::RandomBytes;

namespace {

using TBytes = std::vector<uint8_t>;

std::string Mac(const THmacSha1Key& Key, const void* Message, std::size_t Length)
{
    TSha1Digest Digest{};
    HmacSha1(Key, Message, Length, Digest);
    return Hex(Digest);
}

std::string NettleMac(const TBytes& Key, const TBytes& Message)
{
    hmac_sha1_ctx Context;
    hmac_sha1_set_key(&Context, Key.size(), Key.data());
    hmac_sha1_update(&Context, Message.size(), Message.data());
    uint8_t Digest[SHA1_DIGEST_SIZE];
    hmac_sha1_digest(&Context, sizeof Digest, Digest);
    return Hex(Digest, sizeof Digest);
}

std::string Derive(std::string_view Password, std::string_view Salt, uint32_t Iterations, std::size_t Length)
{
    TBytes Out(Length);
    Pbkdf2HmacSha1(Password.data(), Password.size(), Salt.data(), Salt.size(), Iterations, Out.data(), Out.size());
    return Hex(Out);
}

std::string_view AsText(const TBytes& Bytes)
{
    return {reinterpret_cast<const char*>(Bytes.data()), Bytes.size()};
}

// RFC 2202, cases 1-4, 6 and 7; case 5 only truncates the same computation.
TEST(HmacSha1KnownAnswer, Rfc2202)
{
    struct TCase {
        std::string Key;
        std::string Message;
        const char* Mac;
    };
    const std::string LongKey(80, '\xAA');
    const TCase Cases[] = {
        {std::string(20, '\x0B'), "Hi There", "B617318655057264E28BC0B6FB378C8EF146BE00"},
        {"Jefe", "what do ya want for nothing?", "EFFCDF6AE5EB2FA2D27416D5F184DF9C259A7C79"},
        {std::string(20, '\xAA'), std::string(50, '\xDD'), "125D7342B9AC11CD91A39AF48AA17B4F63F175D3"},
        {"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19",
         std::string(50, '\xCD'), "4C9007F4026250C6BC8414F9BF50C86C2D7235DA"},
        {LongKey, "Test Using Larger Than Block-Size Key - Hash Key First", "AA4AE5E15272D00E95705637CE8A3B55ED402112"},
        {LongKey, "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "E8E99D0F45237D786D6BBAA7965C7808BBFF1A91"},
    };
    for (const TCase& Case : Cases) {
        THmacSha1Key Key;
        HmacSha1Start(Key, Case.Key.data(), Case.Key.size());
        EXPECT_EQ(Mac(Key, Case.Message.data(), Case.Message.size()), Case.Mac) << Case.Message;
    }
}

// RFC 6070, all but the 16777216-iteration case.
TEST(Pbkdf2HmacSha1KnownAnswer, Rfc6070)
{
    struct TCase {
        std::string_view Password;
        std::string_view Salt;
        uint32_t Iterations;
        const char* Key;
    };
    const TCase Cases[] = {
        {"password", "salt", 1, "0C60C80F961F0E71F3A9B524AF6012062FE037A6"},
        {"password", "salt", 2, "EA6C014DC72D6F8CCD1ED92ACE1D41F0D8DE8957"},
        {"password", "salt", 4096, "4B007901B765489ABEAD49D926F721D065A429C1"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "3D2EEC4FE41C849B80C8D83662C0E44A8B291A964CF2F07038"},
        {"pass\0word"sv, "sa\0lt"sv, 4096, "56FA6AA75548099DCC37D7F03425E0C3"},
    };
    for (const TCase& Case : Cases) {
        const std::size_t Length = std::string_view(Case.Key).size() / 2;
        EXPECT_EQ(Derive(Case.Password, Case.Salt, Case.Iterations, Length), Case.Key)
            << Case.Password.size() << "-byte password, " << Case.Iterations << " iterations";
    }
}

// Keys around the block size, each state reused for several messages whose
// inner hash ends on either side of the padding boundaries.
TEST(HmacSha1AgainstNettle, KeyAndMessageLengths)
{
    std::mt19937 Random(1);
    std::uniform_int_distribution<std::size_t> AnyLength(0, 100);
    const std::size_t KeyLengths[] = {0, 1, 20, 63, 64, 65, 100, 200, AnyLength(Random)};
    for (const std::size_t KeyLength : KeyLengths) {
        const TBytes KeyBytes = RandomBytes(Random, KeyLength);
        THmacSha1Key Key;
        HmacSha1Start(Key, KeyBytes.data(), KeyBytes.size());
        const std::size_t Lengths[] = {0, 1, 55, 56, 64, 1000, AnyLength(Random), AnyLength(Random)};
        for (const std::size_t Length : Lengths) {
            const TBytes Message = RandomBytes(Random, Length);
            EXPECT_EQ(Mac(Key, Message.data(), Message.size()), NettleMac(KeyBytes, Message))
                << KeyLength << "-byte key, " << Length << "-byte message";
        }
    }
}

TEST(HmacSha1, MacMayOverwriteItsMessage)
{
    const TBytes KeyBytes(30, 0x42);
    THmacSha1Key Key;
    HmacSha1Start(Key, KeyBytes.data(), KeyBytes.size());
    TSha1Digest Digest;
    Digest.fill(0x17);
    const std::string Expected = NettleMac(KeyBytes, TBytes(Digest.begin(), Digest.end()));
    HmacSha1(Key, Digest.data(), Digest.size(), Digest);
    EXPECT_EQ(Hex(Digest), Expected);
}

TEST(Pbkdf2HmacSha1AgainstNettle, Lengths)
{
    struct TCase {
        std::size_t PasswordLength;
        std::size_t SaltLength;
        uint32_t Iterations;
        std::size_t OutLength;
    };
    // Salts of 51/52 and 59/60 bytes put the block number either side of the
    // inner hash's padding boundaries; outputs end inside, at and past a block.
    std::vector<TCase> Cases = {
        {0, 0, 1, 20}, {1, 51, 2, 1}, {64, 52, 3, 19}, {65, 59, 1, 21},
        {100, 60, 2, 40}, {20, 100, 5, 41}, {63, 8, 1000, 64},
    };
    std::mt19937 Random(2);
    std::uniform_int_distribution<std::size_t> AnyLength(0, 100);
    std::uniform_int_distribution<std::size_t> AnyOut(1, 64);
    std::uniform_int_distribution<uint32_t> AnyIterations(1, 10);
    for (int Trial = 0; Trial < 50; ++Trial)
        Cases.push_back({AnyLength(Random), AnyLength(Random), AnyIterations(Random), AnyOut(Random)});

    for (const TCase& Case : Cases) {
        const TBytes Password = RandomBytes(Random, Case.PasswordLength);
        const TBytes Salt = RandomBytes(Random, Case.SaltLength);
        TBytes Expected(Case.OutLength);
        pbkdf2_hmac_sha1(Password.size(), Password.data(), Case.Iterations, Salt.size(), Salt.data(), Expected.size(),
                         Expected.data());
        EXPECT_EQ(Derive(AsText(Password), AsText(Salt), Case.Iterations, Case.OutLength), Hex(Expected))
            << Case.PasswordLength << "-byte password, " << Case.SaltLength << "-byte salt, " << Case.Iterations
            << " iterations, " << Case.OutLength << " bytes out";
    }
}

TEST(Pbkdf2HmacSha1, RefusesNoIterationsAndOverlongKeysLeavingOutUntouched)
{
    struct TCase {
        uint32_t Iterations;
        std::size_t OutLength;
    };
    const TCase Cases[] = {{0, 20}, {1, std::size_t(0xFFFFFFFF) * 20 + 1}};
    for (const TCase& Case : Cases) {
        uint8_t Out[20];
        std::memset(Out, 0x5A, sizeof Out);
        EXPECT_THROW(Pbkdf2HmacSha1("p", 1, "s", 1, Case.Iterations, Out, Case.OutLength), std::invalid_argument)
            << Case.Iterations << " iterations, " << Case.OutLength << " bytes out";
        EXPECT_EQ(TBytes(Out, Out + sizeof Out), TBytes(sizeof Out, 0x5A));
    }
}

} // namespace
} // namespace umorvek
