// SHA-1 fed in pieces against nettle's digest of the whole message, on each
// compression path this processor can run. The first byte says how many cuts
// follow (two bytes each); the rest is the message, fed up to each cut in turn.

#include <nettle/sha1.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "crypto/Sha1.h"
#include "fuzz/FuzzSupport.h"

using umorvek::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size)
{
    if (Size == 0)
        return 0;
    const std::size_t Cuts = std::min<std::size_t>(Data[0] % 8, (Size - 1) / 2);
    const uint8_t* Message = Data + 1 + 2 * Cuts;
    const std::size_t Length = Size - 1 - 2 * Cuts;
    std::vector<std::size_t> At;
    for (std::size_t Cut = 0; Cut < Cuts; ++Cut)
        At.push_back((Data[1 + 2 * Cut] | Data[2 + 2 * Cut] << 8) % (Length + 1));
    At.push_back(Length);
    std::sort(At.begin(), At.end());

    sha1_ctx Reference;
    sha1_init(&Reference);
    sha1_update(&Reference, Length, Message);
    uint8_t Expected[SHA1_DIGEST_SIZE];
    sha1_digest(&Reference, sizeof Expected, Expected);

    for (const auto Path : {umorvek::TSha1Path::Portable, umorvek::TSha1Path::ShaInstructions}) {
        if (!umorvek::Sha1UsePath(Path))
            continue;
        umorvek::TSha1State State;
        umorvek::Sha1Start(State);
        std::size_t Fed = 0;
        for (const std::size_t Next : At) {
            umorvek::Sha1Feed(State, Message + Fed, static_cast<uint32_t>(Next - Fed));
            Fed = Next;
        }
        umorvek::TSha1Digest Digest;
        umorvek::Sha1Finish(State, Digest);
        Require(std::memcmp(Digest.data(), Expected, sizeof Expected) == 0, "the digest equals nettle's");
    }
    return 0;
}
