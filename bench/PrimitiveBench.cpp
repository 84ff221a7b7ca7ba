// Our Twofish and SHA-1 beside libgcrypt, nettle and OpenSSL, all in one run,
// so that the ratios in the closing summary compare figures taken under the
// same load. Each benchmark is named "<measure>/<implementation>".

#include <gcrypt.h>
#include <nettle/cbc.h>
#include <nettle/sha1.h>
#include <nettle/twofish.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "RatioReporter.h"
#include "crypto/CbcSideBySide.h"
#include "crypto/Sha1.h"
#include "crypto/Twofish.h"
#include "operations/InPlace.h"
#include "platform/Process.h"

namespace {

using namespace umorvek;

// One chunk of the file operations: what every transform works on.
constexpr std::size_t ChunkBytes = 8192;
constexpr int CbcKeyLength = 16;

std::vector<uint8_t> RandomBytes(std::size_t Size, unsigned Seed)
{
    std::mt19937 Generator(Seed);
    std::vector<uint8_t> Bytes(Size);
    for (uint8_t& Byte : Bytes)
        Byte = static_cast<uint8_t>(Generator());
    return Bytes;
}

// libgcrypt has Twofish with 128- and 256-bit keys only.
int GcryptTwofish(int KeyLength)
{
    return KeyLength == 16 ? GCRY_CIPHER_TWOFISH128 : GCRY_CIPHER_TWOFISH;
}

// --- Twofish key setup ---------------------------------------------------

void OursKeySetup(benchmark::State& State, int KeyLength)
{
    const std::vector<uint8_t> Key = RandomBytes(std::size_t(KeyLength), 1);
    TTwofishContext Context;
    for ([[maybe_unused]] auto Each : State) {
        TwofishKeySetup(Context, Key.data(), KeyLength, nullptr);
        benchmark::DoNotOptimize(Context);
        benchmark::ClobberMemory();
    }
    TwofishWipeContext(Context);
}

void GcryptKeySetup(benchmark::State& State, int KeyLength)
{
    const std::vector<uint8_t> Key = RandomBytes(std::size_t(KeyLength), 1);
    gcry_cipher_hd_t Handle;
    if (gcry_cipher_open(&Handle, GcryptTwofish(KeyLength), GCRY_CIPHER_MODE_CBC, 0) != 0) {
        State.SkipWithError("gcry_cipher_open failed");
        return;
    }
    for ([[maybe_unused]] auto Each : State) {
        if (gcry_cipher_setkey(Handle, Key.data(), Key.size()) != 0) {
            State.SkipWithError("gcry_cipher_setkey failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    gcry_cipher_close(Handle);
}

void NettleKeySetup(benchmark::State& State, int KeyLength)
{
    const std::vector<uint8_t> Key = RandomBytes(std::size_t(KeyLength), 1);
    twofish_ctx Context;
    for ([[maybe_unused]] auto Each : State) {
        twofish_set_key(&Context, Key.size(), Key.data());
        benchmark::DoNotOptimize(Context);
        benchmark::ClobberMemory();
    }
}

// --- Twofish CBC over one chunk, in place ----------------------------------

void OursCbc(benchmark::State& State, TDirection Direction)
{
    const std::vector<uint8_t> Key = RandomBytes(CbcKeyLength, 2);
    const std::vector<uint8_t> Iv = RandomBytes(TwofishBlockSize, 3);
    std::vector<uint8_t> Data = RandomBytes(ChunkBytes, 4);
    TTwofishContext Context;
    TwofishKeySetup(Context, Key.data(), CbcKeyLength, Iv.data());
    // The chunk step the program itself runs.
    for ([[maybe_unused]] auto Each : State) {
        CipherChunk(Context, Direction, Data.data(), ChunkBytes);
        benchmark::ClobberMemory();
    }
    TwofishWipeContext(Context);
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(ChunkBytes));
}

void GcryptCbc(benchmark::State& State, TDirection Direction, std::size_t Size)
{
    const std::vector<uint8_t> Key = RandomBytes(CbcKeyLength, 2);
    const std::vector<uint8_t> Iv = RandomBytes(TwofishBlockSize, 3);
    std::vector<uint8_t> Data = RandomBytes(Size, 4);
    gcry_cipher_hd_t Handle;
    if (gcry_cipher_open(&Handle, GcryptTwofish(CbcKeyLength), GCRY_CIPHER_MODE_CBC, 0) != 0) {
        State.SkipWithError("gcry_cipher_open failed");
        return;
    }
    if (gcry_cipher_setkey(Handle, Key.data(), Key.size()) != 0 || gcry_cipher_setiv(Handle, Iv.data(), Iv.size()) != 0) {
        gcry_cipher_close(Handle);
        State.SkipWithError("gcry_cipher_setkey or gcry_cipher_setiv failed");
        return;
    }
    for ([[maybe_unused]] auto Each : State) {
        const gcry_error_t Error = Direction == TDirection::Encrypt
                                       ? gcry_cipher_encrypt(Handle, Data.data(), Data.size(), nullptr, 0)
                                       : gcry_cipher_decrypt(Handle, Data.data(), Data.size(), nullptr, 0);
        if (Error != 0) {
            State.SkipWithError("gcry_cipher_encrypt or gcry_cipher_decrypt failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    gcry_cipher_close(Handle);
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Size));
}

// --- Twofish CBC decryption of a large buffer on every core -----------------

// The region a file's decryption hands over at once.
constexpr std::size_t RegionBytes = std::size_t{1} << 20;
const std::string OnThreadsMeasure = "TwofishCbcDecryptOnThreads/" + std::to_string(RegionBytes);

void OursCbcDecryptOnThreads(benchmark::State& State, unsigned Threads)
{
    const std::vector<uint8_t> Key = RandomBytes(CbcKeyLength, 2);
    const std::vector<uint8_t> Iv = RandomBytes(TwofishBlockSize, 3);
    std::vector<uint8_t> Data = RandomBytes(RegionBytes, 4);
    TTwofishContext Context;
    TwofishKeySetup(Context, Key.data(), CbcKeyLength, Iv.data());
    for ([[maybe_unused]] auto Each : State) {
        TwofishChainDecryptInPlaceOnThreads(Context, Data.data(), RegionBytes / TwofishBlockSize, Threads);
        benchmark::ClobberMemory();
    }
    TwofishWipeContext(Context);
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(RegionBytes));
}

void NettleCbc(benchmark::State& State, TDirection Direction)
{
    const std::vector<uint8_t> Key = RandomBytes(CbcKeyLength, 2);
    const std::vector<uint8_t> Iv = RandomBytes(TwofishBlockSize, 3);
    std::vector<uint8_t> Data = RandomBytes(ChunkBytes, 4);
    struct CBC_CTX(twofish_ctx, TWOFISH_BLOCK_SIZE) Cbc;
    twofish_set_key(&Cbc.ctx, Key.size(), Key.data());
    CBC_SET_IV(&Cbc, Iv.data());
    uint8_t* Bytes = Data.data();
    for ([[maybe_unused]] auto Each : State) {
        if (Direction == TDirection::Encrypt)
            CBC_ENCRYPT(&Cbc, twofish_encrypt, ChunkBytes, Bytes, Bytes);
        else
            CBC_DECRYPT(&Cbc, twofish_decrypt, ChunkBytes, Bytes, Bytes);
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(ChunkBytes));
}

// --- SHA-1: start, feed the whole buffer, finish -----------------------------

void OursSha1(benchmark::State& State, std::size_t Size)
{
    const std::vector<uint8_t> Data = RandomBytes(Size, 5);
    TSha1State Sha1;
    TSha1Digest Digest;
    for ([[maybe_unused]] auto Each : State) {
        Sha1Start(Sha1);
        Sha1Feed(Sha1, Data.data(), static_cast<uint32_t>(Data.size()));
        Sha1Finish(Sha1, Digest);
        benchmark::DoNotOptimize(Digest);
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Size));
}

// The portable compression on a processor that has the SHA instructions: a
// row of its own, compared with ours as it runs on this processor.
void OursPortableSha1(benchmark::State& State, std::size_t Size)
{
    const TSha1Path Chosen = Sha1ActivePath();
    Sha1UsePath(TSha1Path::Portable);
    OursSha1(State, Size);
    Sha1UsePath(Chosen);
}

void OpensslSha1(benchmark::State& State, std::size_t Size)
{
    const std::vector<uint8_t> Data = RandomBytes(Size, 5);
    // Fetched once: an implicit fetch on every call would be measured too.
    EVP_MD* Md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    EVP_MD_CTX* Context = EVP_MD_CTX_new();
    unsigned char Digest[EVP_MAX_MD_SIZE];
    unsigned int DigestLength = 0;
    if (Md == nullptr || Context == nullptr)
        State.SkipWithError("EVP_MD_fetch or EVP_MD_CTX_new failed");
    else
        for ([[maybe_unused]] auto Each : State) {
            if (EVP_DigestInit_ex2(Context, Md, nullptr) != 1 || EVP_DigestUpdate(Context, Data.data(), Data.size()) != 1 ||
                EVP_DigestFinal_ex(Context, Digest, &DigestLength) != 1) {
                State.SkipWithError("EVP digest call failed");
                break;
            }
            benchmark::DoNotOptimize(Digest);
        }
    EVP_MD_CTX_free(Context);
    EVP_MD_free(Md);
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Size));
}

void NettleSha1(benchmark::State& State, std::size_t Size)
{
    const std::vector<uint8_t> Data = RandomBytes(Size, 5);
    sha1_ctx Context;
    uint8_t Digest[SHA1_DIGEST_SIZE];
    for ([[maybe_unused]] auto Each : State) {
        sha1_init(&Context);
        sha1_update(&Context, Data.size(), Data.data());
        sha1_digest(&Context, sizeof Digest, Digest);
        benchmark::DoNotOptimize(Digest);
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Size));
}

template <class TFunction, class... TArguments>
benchmark::internal::Benchmark* Register(const std::string& Name, TFunction Function, TArguments... Arguments)
{
    return benchmark::RegisterBenchmark(Name.c_str(), Function, Arguments...)->Unit(benchmark::kMicrosecond);
}

void RegisterAll()
{
    for (const int KeyLength : {16, 24, 32}) {
        const std::string Measure = "TwofishKeySetup/" + std::to_string(KeyLength);
        Register(Measure + "/ours", OursKeySetup, KeyLength);
        if (KeyLength != 24)
            Register(Measure + "/libgcrypt", GcryptKeySetup, KeyLength);
        Register(Measure + "/nettle", NettleKeySetup, KeyLength);
    }
    for (const auto& [Label, Direction] :
         {std::pair{"TwofishCbcEncrypt/", TDirection::Encrypt}, std::pair{"TwofishCbcDecrypt/", TDirection::Decrypt}}) {
        const std::string Measure = Label + std::to_string(ChunkBytes);
        Register(Measure + "/ours", OursCbc, Direction);
        Register(Measure + "/libgcrypt", GcryptCbc, Direction, ChunkBytes);
        Register(Measure + "/nettle", NettleCbc, Direction);
    }
    // Every core against one, and against the peer on one, on the wall clock.
    const unsigned Cores = platform::UsableProcessors();
    Register(OnThreadsMeasure + "/ours", OursCbcDecryptOnThreads, Cores)->UseRealTime();
    Register(OnThreadsMeasure + "/ours-one-thread", OursCbcDecryptOnThreads, 1u)->UseRealTime();
    Register(OnThreadsMeasure + "/libgcrypt", GcryptCbc, TDirection::Decrypt, RegionBytes)->UseRealTime();
    for (const std::size_t Size : {ChunkBytes, std::size_t{1} << 20}) {
        const std::string Measure = "Sha1/" + std::to_string(Size);
        Register(Measure + "/ours", OursSha1, Size);
        Register(Measure + "/openssl", OpensslSha1, Size);
        Register(Measure + "/nettle", NettleSha1, Size);
        if (Sha1ActivePath() != TSha1Path::Portable)
            Register(Measure + "/portable", OursPortableSha1, Size);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (gcry_check_version(GCRYPT_VERSION) == nullptr) {
        std::fprintf(stderr, "libgcrypt is older than the headers it was built with\n");
        return 1;
    }
    // No secure memory: keys of a benchmark are not secret, and it needs no privileges.
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);

    RegisterAll();
    std::printf("Our SHA-1 runs on %s.\n",
                Sha1ActivePath() == TSha1Path::ShaInstructions ? "the SHA instructions" : "portable code");
    // Not tabular: with interleaved repetitions that would repeat the header
    // whenever a run with a throughput follows one without.
    umorvek::bench::TRatioReporter Reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                                   : benchmark::ConsoleReporter::OO_None);
    Reporter.ByWallClock(OnThreadsMeasure);
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    return 0;
}
